// The transcoding facility: its codec tables, and every command line those
// tables can build, run by today's ffmpeg on real two-second clips.

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "probe/FFmpegUtilities.h"
#include "support/TestSupport.h"
#include "support_media.h"

namespace {

using testsupport::TempDir;

// "v:0" picks the first video stream, and the output options drop the section marks and the key,
// so what remains is the bare codec name, such as "h264". A file that cannot be read prints
// nothing to standard output and gives an empty text.
QString videoCodecOf(const QString& path) {
  const CommandResult result = CommandRunner::run(
      QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                                  QStringLiteral("v:0"), QStringLiteral("-show_entries"), QStringLiteral("stream=codec_name"),
                                  QStringLiteral("-of"), QStringLiteral("default=nw=1:nk=1"), path});
  return QString::fromUtf8(result.standardOutput).trimmed();
}

// Hidden names are included because the temporary files of a run begin with a dot. QDir sorts by
// name unless told otherwise, and the exact list at the end of the last test relies on it.
QStringList folderEntries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// The codec codes start at 0 and the transcoding numbers at 1, so number 12 means code 11. Code 10
// has no entry: its title falls back to "MPEG 4", and number 11 falls back to "mpeg4" with copied
// sound. 0 and 13, just outside the range, give the same fallback.
TEST(FFmpegCodecTables, TranscodingNumbersAreOneHigher) {
  EXPECT_EQ(FFmpegUtilities::allFFmpegVideoCodecs().size(), 11);
  EXPECT_EQ(FFmpegUtilities::titleForFFmpegVideoCodec(10), QStringLiteral("MPEG 4"));
  EXPECT_TRUE(FFmpegUtilities::fileExtensionsForVideoCodec(10).isEmpty());
  struct Case {
    int32_t number;
    const char* codec;
    // The two lookups report an undefined codec differently: the one by code gives an empty list,
    // the one by number gives no list.
    std::optional<QStringList> extensions;
    const char* audio;
  };
  const Case cases[] = {
      {1, "mpeg4", QStringList{"mov"}, "copy"},
      {2, "libx264", QStringList{"mp4", "m4v", "mov"}, "copy"},
      {4, "mpeg2video", QStringList{"mpg"}, "libmp3lame"},
      {5, "mpeg1video", QStringList{"mpg"}, "libmp3lame"},
      {6, "ffvhuff", QStringList{"avi"}, "libmp3lame"},
      {7, "flv", QStringList{"flv", "f4v"}, "copy"},
      {10, "wmv2", QStringList{"wmv"}, "wmav2"},
      {11, "mpeg4", std::nullopt, "copy"},  // code 10 is not defined
      {12, "dnxhd", QStringList{"mov"}, "copy"},
      {0, "mpeg4", std::nullopt, "copy"},
      {13, "mpeg4", std::nullopt, "copy"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FFmpegUtilities::findFFmpegCodecForCodec(c.number), QString::fromLatin1(c.codec)) << c.number;
    EXPECT_EQ(FFmpegUtilities::findFileExtensionsForCodec(c.number), c.extensions) << c.number;
    EXPECT_EQ(FFmpegUtilities::audioCodecForVideoCodec(c.number), QString::fromLatin1(c.audio)) << c.number;
  }
}

// Each option and each path is an element of its own, so a path with spaces needs no quoting. The
// line for libx264 has no "-c:a": the audio codec passed in does not appear, and the sound gets a
// bit rate instead.
TEST(FFmpegCommandLines, AreArgumentVectorsWithTodaysOptionNames) {
  EXPECT_EQ(FFmpegUtilities::transcodeArguments("/s.mov", "/d.mp4", "libx264", "copy"),
            QStringList({"-i", "/s.mov", "-b:a", "96k", "-c:v", "libx264", "-preset", "slow", "-crf", "22",
                         "-threads", "0", "-copyts", "-y", "/d.mp4"}));
  EXPECT_EQ(FFmpegUtilities::transcodeArguments("/s.mov", "/d.mov", "dnxhd", "copy"),
            QStringList({"-i", "/s.mov", "-c:v", "dnxhd", "-b:v", "60M", "-c:a", "copy", "-copyts", "-y", "/d.mov"}));
  EXPECT_EQ(FFmpegUtilities::transcodeArguments("/s.mov", "/d.mpg", "mpeg2video", "libmp3lame"),
            QStringList({"-i", "/s.mov", "-c:v", "mpeg2video", "-c:a", "libmp3lame", "-q:v", "2", "-copyts", "-y",
                         "/d.mpg"}));
  // The size is cut to whole pixels, not rounded: 1280.9 becomes 1280.
  EXPECT_EQ(FFmpegUtilities::conversionArguments("/s.mts", "/d.mov", QSizeF(1280.9, 720.2)),
            QStringList({"-i", "/s.mts", "-f", "mov", "-c:a", "libmp3lame", "-c:v", "mpeg4", "-s", "1280x720",
                         "-copyts", "-y", "/d.mov"}));
  // A zero size leaves out "-s", and the picture keeps the size of the source.
  EXPECT_EQ(FFmpegUtilities::conversionArguments("/s.mts", "/d.mov", QSizeF(0, 0)),
            QStringList({"-i", "/s.mts", "-f", "mov", "-c:a", "libmp3lame", "-c:v", "mpeg4", "-copyts", "-y", "/d.mov"}));
  // One frame per second for one second gives a single picture, and "-update 1" lets the image
  // writer use a plain file name without a number pattern.
  EXPECT_EQ(FFmpegUtilities::stillImageArguments("/m/clip.MOV", "/o/x.jpg"),
            QStringList({"-i", "/m/clip.MOV", "-r", "1", "-t", "00:00:01", "-f", "image2", "-update", "1", "-y",
                         "/o/x.jpg"}));
}

// Every (number, extension) pair the tables offer, on a clip the codec can
// take: DV is PAL 720x576 only, DNxHD at 60 Mb/s is 1280x720 (or 960x720) only.
TEST(FFmpegCommandLines, TodaysToolAcceptsEveryLineTheTablesBuild) {
  FENLO_REQUIRE_TOOL("ffmpeg");
  FENLO_REQUIRE_TOOL("ffprobe");
  TempDir dir;
  testmedia::Clip sd;
  sd.seconds = 2;
  sd.size = QStringLiteral("720x576");
  const QString pal = testmedia::makeClip(dir.path(), QStringLiteral("pal"), sd);
  testmedia::Clip hd = sd;
  hd.size = QStringLiteral("1280x720");
  const QString wide = testmedia::makeClip(dir.path(), QStringLiteral("hd"), hd);
  ASSERT_FALSE(pal.isEmpty());
  ASSERT_FALSE(wide.isEmpty());

  // The encoder asked for and the codec found in the file can have different names: libx264 writes
  // h264, flv writes flv1. A codec that the tables gain needs a row here, or the expected name
  // stays empty and the comparison fails.
  const struct {
    const char* codecArgument;
    const char* decodedAs;  // what ffprobe calls the written video
  } expected[] = {{"mpeg4", "mpeg4"},   {"libx264", "h264"},   {"mpeg2video", "mpeg2video"}, {"mpeg1video", "mpeg1video"},
                  {"ffvhuff", "ffvhuff"}, {"flv", "flv1"},     {"dvvideo", "dvvideo"},       {"mjpeg", "mjpeg"},
                  {"wmv2", "wmv2"},     {"dnxhd", "dnxhd"}};
  int lines = 0;
  for (int32_t number = 1; number <= 12; ++number) {
    const auto extensions = FFmpegUtilities::findFileExtensionsForCodec(number);
    // Number 11 has no extensions and is passed over.
    if (!extensions) continue;
    const QString codec = FFmpegUtilities::findFFmpegCodecForCodec(number);
    QString decoded;
    for (const auto& row : expected)
      if (codec == QLatin1String(row.codecArgument)) decoded = QString::fromLatin1(row.decodedAs);
    for (const QString& extension : *extensions) {
      const QString destination = dir.file(QStringLiteral("out%1.%2").arg(number).arg(extension));
      const QString source = codec == QLatin1String("dnxhd") ? wide : pal;
      EXPECT_TRUE(FFmpegUtilities::createMovie(destination, source, number)) << number << " " << qPrintable(extension);
      EXPECT_EQ(videoCodecOf(destination), decoded) << qPrintable(destination);
      ++lines;
    }
  }
  // The number of pairs is fixed so that a shorter table cannot pass by running fewer lines.
  EXPECT_EQ(lines, 16);

  const QString converted = dir.file(QStringLiteral("converted.mov"));
  FFmpegUtilities::convertMovieUsingFFmpeg(pal, converted, QSizeF(320, 240), QString());
  EXPECT_EQ(videoCodecOf(converted), QStringLiteral("mpeg4"));
  const QString same = dir.file(QStringLiteral("same.mov"));
  FFmpegUtilities::convertMovieUsingFFmpeg(pal, same, QString());
  EXPECT_EQ(videoCodecOf(same), QStringLiteral("mpeg4"));
  // No temporary file of any run is left.
  for (const QString& name : folderEntries(dir.path())) EXPECT_FALSE(name.startsWith(QLatin1Char('.'))) << qPrintable(name);
}

// The source is 4000 equal bytes, which the tool cannot open as a movie. A destination that was
// there keeps its content, and one that was not there is not created.
TEST(FFmpegCommandLines, AFailedTranscodeLeavesTheDestinationAsItWas) {
  FENLO_REQUIRE_TOOL("ffmpeg");
  TempDir dir;
  const QString noise = dir.file(QStringLiteral("noise.mov"));
  ASSERT_TRUE(testsupport::writeFile(noise, QByteArray(4000, 'n')));
  const QString destination = dir.file(QStringLiteral("keep.mov"));
  ASSERT_TRUE(testsupport::writeFile(destination, "the earlier movie"));
  EXPECT_FALSE(FFmpegUtilities::trancodeMovie(noise, destination, QStringLiteral("mpeg4"), QStringLiteral("copy")));
  EXPECT_EQ(testsupport::readFile(destination), QByteArray("the earlier movie"));
  const QString fresh = dir.file(QStringLiteral("fresh.mp4"));
  EXPECT_FALSE(FFmpegUtilities::createMovie(fresh, noise, 2));
  EXPECT_FALSE(QFileInfo::exists(fresh));
  // The conversion keeps its placeholder and writes nothing into it.
  const QString placeholder = dir.file(QStringLiteral("placeholder.mov"));
  FFmpegUtilities::convertMovieUsingFFmpeg(noise, placeholder, QString());
  EXPECT_TRUE(QFileInfo::exists(placeholder));
  EXPECT_EQ(QFileInfo(placeholder).size(), 0);
  // The exact list also shows that no hidden temporary file is left and that "fresh.mp4" is
  // absent.
  EXPECT_EQ(folderEntries(dir.path()), QStringList({"keep.mov", "noise.mov", "placeholder.mov"}));
}

}  // namespace
