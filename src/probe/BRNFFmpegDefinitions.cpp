/*
 * Answers questions about the transcoder's codecs from one constant table and finds the ffmpeg
 * command to run. Lookups by code go through rowFor, and each caller supplies its own answer when
 * no row matches. Adding a codec therefore takes one new row, and nothing else here changes.
 */
#include "probe/BRNFFmpegDefinitions.h"

#include <array>

#include "base/CommandRunner.h"
#include "base/UserDefaults.h"

namespace {

// A row with fewer than three extensions leaves the rest null through aggregate initialization,
// which fileExtensionsForVideoCodec relies on.
struct VideoCodecRow {
  FFmpegVideoCodec code;
  const char* title;
  const char* argument;  // the tool's -vcodec value
  std::array<const char*, 3> extensions;  // unused entries are null
};

// In the order allFFmpegVideoCodecs answers them.
const std::array<VideoCodecRow, 11> kVideoCodecs = {{
    {0, "Apple QuickTime", "mpeg4", {"mov"}},
    {1, "H264", "libx264", {"mp4", "m4v", "mov"}},
    {2, "MPEG 4", "mpeg4", {"mp4", "mov"}},
    {3, "MPEG 2", "mpeg2video", {"mpg"}},
    {4, "MPEG 1", "mpeg1video", {"mpg"}},
    {5, "HUFFYUV", "ffvhuff", {"avi"}},
    {6, "Flash", "flv", {"flv", "f4v"}},
    {7, "DV Video", "dvvideo", {"mov"}},
    {8, "Motion JPEG", "mjpeg", {"mov", "avi"}},
    {9, "Windows Media", "wmv2", {"wmv"}},
    {11, "Avid DNX", "dnxhd", {"mov"}},
}};

// Searches by code instead of indexing, because the codes have a gap: code 11 sits at index 10, so
// using the code as an index would give its row for 10 and run past the end for 11.
const VideoCodecRow* rowFor(FFmpegVideoCodec code) {
  for (const VideoCodecRow& row : kVideoCodecs)
    if (row.code == code) return &row;
  return nullptr;
}

}  // namespace

QString BRNFFmpegDefinitions::defaultFFmpegPath() {
  const QString configured = UserDefaults::standardUserDefaults().stringForKey(kFFmpegPathSetting);
  // A configured path wins and is returned as it stands, without a check here that it exists.
  if (!configured.isEmpty()) return configured;
  const QString onPath = CommandRunner::findExecutable(QStringLiteral("ffmpeg"));
  return onPath.isEmpty() ? QStringLiteral("ffmpeg") : onPath;
}

QStringList BRNFFmpegDefinitions::invalidVideoFileExtensions() {
  return {QStringLiteral("bmp"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("gif"),
          QStringLiteral("png"), QStringLiteral("tif"), QStringLiteral("r3d"), QStringLiteral("txt"),
          QStringLiteral("pdf"), QStringLiteral("smi"), QStringLiteral("xml"), QStringLiteral("rtf"),
          QStringLiteral("cpi"), QStringLiteral("mpl")};
}

QList<FFmpegVideoCodec> BRNFFmpegDefinitions::allFFmpegVideoCodecs() {
  QList<FFmpegVideoCodec> codes;
  for (const VideoCodecRow& row : kVideoCodecs) codes.append(row.code);
  return codes;
}

QString BRNFFmpegDefinitions::titleForFFmpegVideoCodec(FFmpegVideoCodec codec) {
  const VideoCodecRow* row = rowFor(codec);
  // Code 10 has no row and gets the same title as code 2, so the title alone does not show that a
  // code is defined.
  return QString::fromLatin1(row ? row->title : "MPEG 4");
}

QString BRNFFmpegDefinitions::commandLineArgumentForVideoCodec(FFmpegVideoCodec codec) {
  const VideoCodecRow* row = rowFor(codec);
  return QString::fromLatin1(row ? row->argument : "mpeg4");
}

QStringList BRNFFmpegDefinitions::fileExtensionsForVideoCodec(FFmpegVideoCodec codec) {
  QStringList extensions;
  // Keeps the row's order and skips null entries: code 1 gives mp4, m4v, mov, while code 6 gives
  // flv, f4v. Without a row the list stays empty.
  if (const VideoCodecRow* row = rowFor(codec))
    for (const char* extension : row->extensions)
      if (extension != nullptr) extensions.append(QString::fromLatin1(extension));
  return extensions;
}
