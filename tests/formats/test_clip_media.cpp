// A clip's media columns read from generated files: the out point is the last
// frame's label, the frame size is the stored one (before the pixel aspect),
// and the sound counts the clip's channels and its separate sound files'.

#include <gtest/gtest.h>

#include "formats/ClipMedia.h"
#include "support/QtPrinters.h"
#include "support/TestSupport.h"

namespace {

QStringList ffmpeg(const QStringList& inputs, const QStringList& output) {
  return QStringList{"-nostdin", "-v", "error", "-y"} + inputs + output;
}

}  // namespace

TEST(ClipMedia, ColumnsOfGeneratedClips) {
  FENLO_REQUIRE_TOOL("ffmpeg");
  testsupport::TempDir dir;
  const QStringList picture{"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25"};
  const QStringList stereo{"-f", "lavfi", "-i", "sine=sample_rate=48000:duration=0.4", "-ac", "2"};
  const QStringList mono{"-f", "lavfi", "-i", "sine=sample_rate=44100:duration=0.4"};
  struct Case {
    const char* name;
    QStringList arguments;
    QString start;
    bool drop;
    QString out;
    QString duration;
    QString resolution;
    QString audio;
  } cases[] = {
      {"stereo.mov", ffmpeg(picture + stereo, {"-frames:v", "10", "-c:v", "mpeg2video", "-c:a", "pcm_s16le"}),
       "01:00:00:00", false, "01:00:00:09", "00:00:00:10 (10 frames)", "320x240", "2 ch, 48 kHz"},
      {"mono.mp4", ffmpeg(picture + mono, {"-frames:v", "10", "-c:v", "mpeg4", "-c:a", "aac"}), "10:00:00:00", false,
       "10:00:00:09", "00:00:00:10 (10 frames)", "320x240", "1 ch, 44.1 kHz"},
      // Anamorphic PAL: stored 720x576, shown wider.
      {"anamorphic.mov",
       ffmpeg({"-f", "lavfi", "-i", "testsrc=size=720x576:rate=25"},
              {"-frames:v", "3", "-c:v", "mpeg2video", "-aspect", "16:9"}),
       "00:59:59:24", false, "01:00:00:01", "00:00:00:03 (3 frames)", "720x576", "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir.file(QString::fromLatin1(c.name));
    testsupport::runTool(QStringLiteral("ffmpeg"), c.arguments + QStringList{path});
    const std::optional<ClipMedia> media = ClipMedia::read(path, c.start, c.drop, {});
    ASSERT_TRUE(media.has_value());
    ASSERT_TRUE(media->timing.has_value());
    EXPECT_EQ(media->timing->outTimecode, c.out);
    EXPECT_EQ(media->timing->durationText(), c.duration);
    EXPECT_EQ(media->resolutionText(), c.resolution);
    EXPECT_EQ(media->audioText(), c.audio);
  }

  // Separate sound files add their channels; one that cannot be opened adds
  // nothing, and a clip that cannot be opened has no columns at all.
  const QString clip = dir.file("stereo.mov");
  const QString channel = dir.file("A01.wav");
  testsupport::runTool(QStringLiteral("ffmpeg"), ffmpeg(mono, {"-ar", "48000", channel}));
  const QString garbage = dir.file("A02.wav");
  ASSERT_TRUE(testsupport::writeFile(garbage, "not a sound file"));
  const std::optional<ClipMedia> withSound = ClipMedia::read(clip, "01:00:00:00", false, {channel, garbage});
  ASSERT_TRUE(withSound.has_value());
  EXPECT_EQ(withSound->audioText(), "3 ch, 48 kHz");
  EXPECT_FALSE(ClipMedia::read(garbage, "01:00:00:00", false, {}).has_value());
  EXPECT_FALSE(ClipMedia::read(dir.file("missing.mov"), "01:00:00:00", false, {}).has_value());
}
