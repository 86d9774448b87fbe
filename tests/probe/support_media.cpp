/*
 * Builds throwaway media for the probe tests by running the ffmpeg tool on its own generated
 * pictures and tone. A clip's extension picks a row of the recipe table, and that row's options
 * are joined with the clip's settings into one argument list for the tool. A failed run is
 * reported as a test failure and comes back as an empty path, so the caller has to check the path
 * before using it.
 */
#include "support_media.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <array>

#include "base/CommandRunner.h"
#include "support/TestSupport.h"

namespace testmedia {
namespace {

struct Recipe {
  const char* extension;
  const char* options;  // space-separated; no value holds a space
};

// Codecs each container takes as it is; small and quick to encode.
constexpr std::array<Recipe, 9> kRecipes = {{
    {"mov", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -f mov"},
    {"mp4", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -f mp4"},
    {"m4v", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -f mp4"},
    {"3gp", "-c:v mpeg4 -c:a aac -ar 8000 -ac 1 -f 3gp"},
    {"mxf", "-c:v mpeg2video -c:a pcm_s16le -ar 48000 -f mxf"},
    // DV is PAL 720x576 at 25 fps with 48 kHz stereo PCM, nothing else.
    {"dv", "-s 720x576 -pix_fmt yuv420p -c:v dvvideo -c:a pcm_s16le -ar 48000 -ac 2 -f dv"},
    {"avi", "-c:v mpeg4 -c:a pcm_s16le -f avi"},
    {"mts", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a mp2 -f mpegts"},
    {"ts", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a mp2 -f mpegts"},
}};

bool runFFmpeg(const QStringList& arguments) {
  // Off the main thread, so the thread sanitizer keeps seeing its locking.
  const CommandResult result = testsupport::runOffMainThread(ffmpegTool(), arguments, 60000);
  if (result.succeeded()) return true;
  // Non-fatal, so control returns to the test, which decides whether to stop. The tail of the
  // messages is kept because the final error stands there.
  ADD_FAILURE() << "ffmpeg " << qPrintable(arguments.join(QLatin1Char(' '))) << " failed:\n"
                << result.standardError.right(2000).constData();
  return false;
}

}  // namespace

QString ffmpegTool() { return CommandRunner::findExecutable(QStringLiteral("ffmpeg")); }

// The match is case-sensitive and takes no dot: "mov" finds a row, "MOV" or ".mov" gives an empty
// list.
QStringList containerOptions(const QString& extension) {
  for (const Recipe& recipe : kRecipes)
    if (extension == QLatin1String(recipe.extension))
      return QString::fromLatin1(recipe.options).split(QLatin1Char(' '), Qt::SkipEmptyParts);
  return {};
}

QString makeClip(const QString& folder, const QString& name, const Clip& clip) {
  const QString path = folder + QLatin1Char('/') + name + QLatin1Char('.') + clip.extension;
  QStringList arguments = {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                           QStringLiteral("-nostdin"), QStringLiteral("-y")};
  // Order matters: with both sources on, the picture is input 0 and the tone input 1, which
  // callers passing -map rely on.
  if (clip.video)
    arguments << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
              << QStringLiteral("testsrc2=size=%1:rate=%2").arg(clip.size, clip.rate);
  if (clip.audio)
    arguments << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
              << QStringLiteral("sine=frequency=440:sample_rate=48000");
  // Placed after the inputs, so it limits the output; the generated sources have no end of their
  // own.
  arguments << QStringLiteral("-t") << QString::number(clip.seconds);
  if (!clip.timecode.isEmpty()) arguments << QStringLiteral("-timecode") << clip.timecode;
  QStringList options = containerOptions(clip.extension);
  if (options.isEmpty()) {
    ADD_FAILURE() << "no recipe for ." << qPrintable(clip.extension);
    return {};
  }
  // The extras follow the recipe because ffmpeg lets the last of a repeated option win: an extra
  // "-c:a pcm_s16le" replaces the recipe's aac.
  arguments << options << clip.extra << path;
  return runFFmpeg(arguments) && QFileInfo(path).size() > 0 ? path : QString();
}

// Codec and format are spelled out since an extension such as .THM does not tell ffmpeg to write a
// JPEG.
QString makeStill(const QString& path, const QString& size) {
  const QStringList arguments = {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                                 QStringLiteral("-nostdin"), QStringLiteral("-y"), QStringLiteral("-f"),
                                 QStringLiteral("lavfi"), QStringLiteral("-i"),
                                 QStringLiteral("testsrc2=size=%1:rate=1").arg(size), QStringLiteral("-frames:v"),
                                 QStringLiteral("1"), QStringLiteral("-c:v"), QStringLiteral("mjpeg"),
                                 QStringLiteral("-f"), QStringLiteral("image2"), path};
  return runFFmpeg(arguments) ? path : QString();
}

QByteArray randomBytes(int size, quint32 seed) {
  QByteArray bytes(size, Qt::Uninitialized);
  QRandomGenerator generator(seed);
  for (char& byte : bytes) byte = char(generator.bounded(256));
  return bytes;
}

}  // namespace testmedia
