// Reading the ffmpeg tool's report: the rules on texts, then the same rules
// on reports that the real tool prints for clips made here.

#include <QFile>

#include <gtest/gtest.h>

#include "probe/MetadataDefinitions.h"
#include "probe/FFmpegUtilities.h"
#include "support/TestSupport.h"
#include "support_media.h"

namespace {

using testsupport::TempDir;

// With an input and no output file, ffmpeg prints its description of the input and then exits with
// an error, so the exit status says nothing here and is not looked at. The description goes to
// standard error, not to standard output.
QString report(const QString& path) {
  const CommandResult result = CommandRunner::run(testmedia::ffmpegTool(), {QStringLiteral("-i"), path});
  return QString::fromUtf8(result.standardError);
}

// The screen compares the end of the path with a list of endings, ignoring case. "still.tif" fails
// because it ends in a listed text, while "still.tiff" passes because that longer ending is not
// listed. An empty path ends in none of them and so counts as valid.
TEST(FFmpegExtensionScreen, ListedEndingsFailWhateverTheCase) {
  struct Case {
    const char* path;
    bool valid;
  };
  const Case cases[] = {
      {"/a/clip.MXF", true},        {"/a/clip.mov", true},      {"/a/photo.JPG", false},
      {"/a/notes.TXT", false},      {"/a/A001C001.R3D", false}, {"/a/movie_jpg", false},  // no dot needed
      {"/a/0001.CPI", false},       {"/a/00000.MPL", false},    {"/a/x.jpeg", false},
      {"/a/still.tif", false},      {"/a/still.tiff", true},    {"", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FFmpegUtilities::filePathExtensionIsValid(QString::fromLatin1(c.path)), c.valid) << c.path;
  EXPECT_EQ(FFmpegUtilities::knownInvalidFileExtensions().size(), 14);
  EXPECT_EQ(FFmpegUtilities::knownInvalidFileExtensions().first(), QStringLiteral("bmp"));
  EXPECT_EQ(FFmpegUtilities::knownInvalidFileExtensions().last(), QStringLiteral("mpl"));
}

// Both markers must be present, or there is no value at all, which differs from an empty text. In
// "x: a x: b, c" the text runs to the comma, "x: a x: b", and taking out both "x: " leaves "a b".
// The separator itself is left out, so "1234 kb/s" cut at "/s" gives "1234 kb".
TEST(FFmpegValueFromResult, TakesTheTextUpToTheSeparatorWithoutTheIdentifier) {
  struct Case {
    const char* text;
    const char* identifier;
    const char* separator;
    std::optional<const char*> value;
  };
  const Case cases[] = {
      {"  Duration: 00:01:02.03, start: 0", "Duration: ", ",", "00:01:02.03"},
      {"bitrate: 1234 kb/s", "bitrate: ", "/s", "1234 kb"},
      {"no marker here", "Duration: ", ",", std::nullopt},
      {"Duration: 00:00:01.00 and no comma", "Duration: ", ",", std::nullopt},
      {"x: a x: b, c", "x: ", ",", "a b"},       // every occurrence of the identifier goes
      {"Duration:  5 ,", "Duration: ", ",", " 5 "},  // not trimmed
      {"", "Duration: ", ",", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto value = FFmpegUtilities::valueFromResult(QString::fromLatin1(c.text), QString::fromLatin1(c.identifier),
                                                        QString::fromLatin1(c.separator));
    if (c.value)
      EXPECT_EQ(value, QString::fromLatin1(*c.value)) << c.text;
    else
      EXPECT_FALSE(value.has_value()) << c.text;
  }
}

TEST(FFmpegReportEntries, ReadsTheMarkersOfAnOlderReport) {
  const QString text = QStringLiteral(
      "Input #0, mov,mp4, from 'x':\n"
      "  Duration: 00:01:02.03, start: 0.000000, bitrate: 1234 kb/s\n"
      "    Stream #0.0(und): Video: h264, yuv420p, 1920x1080, 29.97 tbr, 2997 tbn\n"
      "    Stream #0.1(und): Video: mpeg4, yuv420p, 640x480, 25 tbr, 25 tbn\n"
      "    Stream #0.2(und): Audio: aac, 48000 Hz, stereo, s16\n");
  const QVariantMap entries = FFmpegUtilities::entriesForFFmpegResult(text);
  EXPECT_EQ(entries.value(VolDuration).toString(), QStringLiteral("00:01:02.03"));
  EXPECT_EQ(entries.value(VolBitRate).toString(), QStringLiteral("1234 kb/s"));
  // The first video stream decides both; the rate keeps its spaces.
  EXPECT_EQ(entries.value(VolVideoCodec).toString(), QStringLiteral("h264"));
  // The rate is what stands between the comma before it and "tbr": ", 29.97 tbr" gives " 29.97 ".
  // The 2997 of "tbn" and the 25 of the second video stream must not be taken instead.
  EXPECT_EQ(entries.value(VolFrameRate).toString(), QStringLiteral(" 29.97 "));
  EXPECT_EQ(entries.value(VolAudioCodec).toString(), QStringLiteral("aac"));
  EXPECT_EQ(entries.size(), 5);

  EXPECT_TRUE(FFmpegUtilities::entriesForFFmpegResult(QString()).isEmpty());
  // Only what is found is present: no "/s" follows "bitrate: N/A".
  const QVariantMap partial = FFmpegUtilities::entriesForFFmpegResult(QStringLiteral("  Duration: N/A, bitrate: N/A\n"));
  EXPECT_EQ(partial.keys(), QStringList({VolDuration}));
  EXPECT_EQ(partial.value(VolDuration).toString(), QStringLiteral("N/A"));
}

// The finders start at "Video:" or "Audio:", behind the label, so the form of the label does not
// matter. The codec then runs to the next comma, which in a newer report takes in the profile and
// tag in parentheses.
TEST(FFmpegReportFields, CountFromTheStreamKindForOldAndNewLabels) {
  // Older tools labelled streams "#0.0", today's "#0:0" (one more ":").
  const QString older = QStringLiteral(
      "  Stream #0.0(und): Video: h264, yuv420p, 1920x1080 [PAR 1:1 DAR 16:9], 29.97 tbr\n"
      "  Stream #0.1(und): Audio: aac, 48000 Hz, stereo\n");
  // The pixel format now carries commas of its own: the frame size is the third comma-separated
  // part after "Video:" in the older text and the fifth in this one. The size therefore cannot be
  // found by one fixed count of commas.
  const QString today = QStringLiteral(
      "  Stream #0:0[0x1](und): Video: h264 (High) (avc1 / 0x31637661), yuv420p(tv, bt709, progressive), "
      "1920x1080 [SAR 1:1 DAR 16:9], 25 fps, 25 tbr, 12800 tbn (default)\n"
      "  Stream #0:1[0x2](und): Audio: pcm_s16le (sowt / 0x74776F73), 48000 Hz, mono, s16, 768 kb/s\n");
  EXPECT_EQ(FFmpegUtilities::findFFmpegVideoCodec(older), QStringLiteral("h264"));
  EXPECT_EQ(FFmpegUtilities::findFFmpegAudioCodec(older), QStringLiteral("aac"));
  // The size keeps the space that stands before the "[" of the aspect ratios; code that splits or
  // compares the value has to expect it.
  EXPECT_EQ(FFmpegUtilities::findFFmpegVideoDimensions(older), QStringLiteral("1920x1080 "));
  EXPECT_EQ(FFmpegUtilities::findFFmpegAudioRate(older), QStringLiteral("48000"));

  EXPECT_EQ(FFmpegUtilities::findFFmpegVideoCodec(today), QStringLiteral("h264 (High) (avc1 / 0x31637661)"));
  EXPECT_EQ(FFmpegUtilities::findFFmpegAudioCodec(today), QStringLiteral("pcm_s16le (sowt / 0x74776F73)"));
  EXPECT_EQ(FFmpegUtilities::findFFmpegVideoDimensions(today), QStringLiteral("1920x1080 "));
  EXPECT_EQ(FFmpegUtilities::findFFmpegAudioRate(today), QStringLiteral("48000"));

  const QString none = QStringLiteral("  Duration: 00:00:01.00\n");
  EXPECT_FALSE(FFmpegUtilities::findFFmpegVideoCodec(none));
  EXPECT_FALSE(FFmpegUtilities::findFFmpegAudioCodec(none));
  EXPECT_FALSE(FFmpegUtilities::findFFmpegVideoDimensions(none));
  EXPECT_FALSE(FFmpegUtilities::findFFmpegAudioRate(none));
}

// The misleading texts stand before the real ones, where a search from the top meets them first.
// Without the removal the file name would give 09:00:00.00 as the duration, and the title tag
// under the video stream would give "evil" as the audio codec. The continuation line starting with
// ":" belongs to the comment tag and has to go with it.
TEST(FFmpegReportWithoutFileText, DropsEchoedNamesAndTagBlocks) {
  const QString text = QStringLiteral(
      "Input #0, mov, from '/m/a Duration: 09:00:00.00, b.mov':\n"
      "  Metadata:\n"
      "    comment         : Duration: 11:11:11.11, bitrate: 9 kb/s\n"
      "                    : Stream #9: Video: fake, 99 tbr\n"
      "  Duration: 00:00:02.00, start: 0.000000, bitrate: 311 kb/s\n"
      "  Stream #0:0[0x1]: Video: h264, yuv420p, 320x180, 25 tbr\n"
      "    Metadata:\n"
      "      title           : Audio: evil, x\n"
      "  Stream #0:1[0x2]: Audio: aac (LC), 48000 Hz, mono\n");
  const QString clean =
      FFmpegUtilities::reportWithoutFileText(text, {QStringLiteral("/m/a Duration: 09:00:00.00, b.mov")});
  EXPECT_FALSE(clean.contains(QLatin1String("11:11:11")));
  EXPECT_FALSE(clean.contains(QLatin1String("09:00:00")));
  EXPECT_FALSE(clean.contains(QLatin1String("evil")));
  const QVariantMap entries = FFmpegUtilities::entriesForFFmpegResult(clean);
  EXPECT_EQ(entries.value(VolDuration).toString(), QStringLiteral("00:00:02.00"));
  EXPECT_EQ(entries.value(VolBitRate).toString(), QStringLiteral("311 kb/s"));
  EXPECT_EQ(entries.value(VolVideoCodec).toString(), QStringLiteral("h264"));
  EXPECT_EQ(entries.value(VolFrameRate).toString(), QStringLiteral(" 25 "));
  EXPECT_EQ(entries.value(VolAudioCodec).toString(), QStringLiteral("aac (LC)"));
}

// The same rules over what Debian's ffmpeg prints for real clips.
TEST(FFmpegReportOfRealClips, GivesTheClipsFacts) {
  FENLO_REQUIRE_TOOL("ffmpeg");
  TempDir dir;
  testmedia::Clip clip;
  clip.seconds = 2;
  // 30000/1001 is 29.97 when rounded to two places, the way the tool prints it. The ";" in the
  // time code marks drop-frame counting, which belongs to this rate.
  clip.rate = QStringLiteral("30000/1001");
  clip.size = QStringLiteral("320x180");
  clip.timecode = QStringLiteral("01:00:00;00");
  const QString movie = testmedia::makeClip(dir.path(), QStringLiteral("clip"), clip);
  ASSERT_FALSE(movie.isEmpty());
  // The path handed over for removal is the one handed to the tool, because the report echoes it
  // as given.
  const QString text = FFmpegUtilities::reportWithoutFileText(report(movie), {movie});
  const QVariantMap entries = FFmpegUtilities::entriesForFFmpegResult(text);
  EXPECT_EQ(entries.value(VolDuration).toString(), QStringLiteral("00:00:02.00"));
  // The bit rate depends on the encoder, so the unit alone is checked. The codec entries are
  // checked by their beginning, since a profile may follow in parentheses.
  EXPECT_TRUE(entries.value(VolBitRate).toString().endsWith(QLatin1String(" kb/s"))) << qPrintable(text);
  EXPECT_TRUE(entries.value(VolVideoCodec).toString().startsWith(QLatin1String("h264"))) << qPrintable(text);
  EXPECT_EQ(entries.value(VolFrameRate).toString(), QStringLiteral(" 29.97 "));
  EXPECT_TRUE(entries.value(VolAudioCodec).toString().startsWith(QLatin1String("aac"))) << qPrintable(text);
  EXPECT_EQ(FFmpegUtilities::findFFmpegVideoCodec(text).value_or(QString()).left(4), QStringLiteral("h264"));
  EXPECT_EQ(FFmpegUtilities::findFFmpegAudioCodec(text).value_or(QString()).left(3), QStringLiteral("aac"));
  EXPECT_EQ(FFmpegUtilities::findFFmpegVideoDimensions(text), QStringLiteral("320x180 "));
  EXPECT_EQ(FFmpegUtilities::findFFmpegAudioRate(text), QStringLiteral("48000"));
}

TEST(FFmpegReportOfRealClips, TagsAndNamesCannotFakeTheAnswers) {
  FENLO_REQUIRE_TOOL("ffmpeg");
  TempDir dir;
  testmedia::Clip clip;
  clip.seconds = 2;
  // The line break puts the forged stream on a line of its own in the report, where it looks most
  // like a real stream line.
  clip.extra = {QStringLiteral("-metadata"),
                QStringLiteral("comment=Duration: 11:11:11.11, bitrate: 9 kb/s\nStream #9: Video: fake, 99 tbr")};
  const QString movie = testmedia::makeClip(dir.path(), QStringLiteral("a Duration: 09:00:00.00, bitrate: 7 kb, x"), clip);
  ASSERT_FALSE(movie.isEmpty());
  const QString raw = report(movie);
  // If the tag had not reached the report, the checks below would pass without testing the
  // removal.
  ASSERT_TRUE(raw.contains(QLatin1String("11:11:11.11"))) << "the tool echoes the tag";
  const QVariantMap entries =
      FFmpegUtilities::entriesForFFmpegResult(FFmpegUtilities::reportWithoutFileText(raw, {movie}));
  EXPECT_EQ(entries.value(VolDuration).toString(), QStringLiteral("00:00:02.00"));
  EXPECT_NE(entries.value(VolBitRate).toString(), QStringLiteral("9 kb/s"));
  EXPECT_FALSE(entries.value(VolBitRate).toString().contains(QLatin1String("7 kb")));
  EXPECT_TRUE(entries.value(VolVideoCodec).toString().startsWith(QLatin1String("h264")));
  // The clip sets no rate, so 25 comes from the defaults of Clip and changes with them.
  EXPECT_EQ(entries.value(VolFrameRate).toString(), QStringLiteral(" 25 "));
  // The probe itself reads the cleaned report.
  EXPECT_EQ(FFmpegUtilities().metadataDictionaryForFilePath(movie), entries);
  EXPECT_EQ(FFmpegUtilities::durationForVideoFileInMiliSeconds(movie), 2000);
}

}  // namespace
