// Timecode sources side by side: the disagreement rules on a table of
// cases, the rate texts, and the sources read from generated clips whose
// tmcd track, sidecar, MXF component and picture SEI agree or are made to
// disagree.

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "base/CommandRunner.h"
#include "formats/ClipTimecodeSources.h"
#include "formats/HDUtilities.h"
#include "support/TestSupport.h"

namespace {

using Kind = TimecodeSource::Kind;
using Role = TimecodeSource::Role;

TimecodeSource source(Kind kind, const char* timecode, int base, bool drop, Role role = Role::Start) {
  TimecodeSource s;
  s.kind = kind;
  s.role = role;
  s.timecode = QString::fromLatin1(timecode);
  s.rateBase = base;
  s.dropFrame = drop;
  return s;
}

struct RuleCase {
  const char* name;
  double streamRate;
  QList<TimecodeSource> sources;
  QList<int> disagreeing;  // indexes of the sources that must carry a mark
  const char* reason;      // a word the first marked source's reason holds
};

TEST(TimecodeSourceRulesTest, TableOfCases) {
  const RuleCase cases[] = {
      {"one source agrees with itself", 25, {source(Kind::TimecodeTrack, "10:00:00:00", 25, false)}, {}, ""},
      {"23.976 counts 24", 24000.0 / 1001,
       {source(Kind::TimecodeTrack, "00:59:59:23", 24, false), source(Kind::PictureSEI, "00:59:59:23", 0, false)}, {}, ""},
      {"29.97 counts 30, drop frame", 30000.0 / 1001,
       {source(Kind::MXFComponent, "01:00:00;00", 30, true), source(Kind::Sidecar, "01:00:00;00", 30, true)}, {}, ""},
      {"59.94 counts 60", 60000.0 / 1001, {source(Kind::MXFComponent, "02:08:15;38", 60, true)}, {}, ""},
      {"different starts mark both", 25,
       {source(Kind::TimecodeTrack, "11:00:00:00", 25, false), source(Kind::PictureSEI, "10:00:00:00", 0, false)},
       {0, 1}, "start differs"},
      {"one frame apart is a different start", 30000.0 / 1001,
       {source(Kind::Sidecar, "01:00:00;02", 30, true), source(Kind::TimecodeTrack, "01:00:00;03", 30, true)},
       {0, 1}, "start differs"},
      {"different drop flags", 30000.0 / 1001,
       {source(Kind::Sidecar, "01:00:00;00", 30, true), source(Kind::TimecodeTrack, "01:00:00:00", 30, false)},
       {0, 1}, "drop frame"},
      {"rate base 30 on a 25 fps stream", 25, {source(Kind::TimecodeTrack, "01:00:00:00", 30, false)}, {0}, "rate base 30"},
      {"59.94 counted in frame pairs at 30", 60000.0 / 1001,
       {source(Kind::Sidecar, "13:47:22:11", 30, false), source(Kind::TimecodeTrack, "13:47:22:11", 60, false)}, {}, ""},
      {"rate base 30 on 50 fps", 50, {source(Kind::Sidecar, "01:00:00:00", 30, false)}, {0}, "rate base 30"},
      {"rate base 24 on 29.97", 30000.0 / 1001, {source(Kind::Sidecar, "01:00:00:00", 24, false)}, {0}, "rate base 24"},
      {"drop frame at 25", 25, {source(Kind::Sidecar, "10:00:00;00", 25, true)}, {0}, "only 29.97 and 59.94"},
      {"drop frame on a whole 30.00 stream", 30, {source(Kind::Sidecar, "10:00:00;00", 30, true)}, {0}, "whole"},
      {"drop flag with a ':' separator", 30000.0 / 1001, {source(Kind::Sidecar, "01:00:00:00", 30, true)}, {0}, "separator"},
      {"';' without the drop flag", 30000.0 / 1001, {source(Kind::Sidecar, "01:00:00;00", 30, false)}, {0}, "separator"},
      {"an out point is not compared with starts", 25,
       {source(Kind::Sidecar, "10:00:00:00", 25, false), source(Kind::Sidecar, "10:00:04:24", 25, false, Role::Out),
        source(Kind::TimecodeTrack, "10:00:00:00", 25, false)},
       {}, ""},
      {"an unknown stream rate holds no base against it", 0, {source(Kind::TimecodeTrack, "01:00:00:00", 30, false)}, {}, ""},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    TimecodeSourceReading reading;
    reading.streamRate = c.streamRate;
    reading.sources = c.sources;
    ClipTimecodeSources::markDisagreements(reading);
    QList<int> marked;
    for (int i = 0; i < reading.sources.size(); ++i)
      if (!reading.sources.at(i).disagreements.isEmpty()) marked << i;
    EXPECT_EQ(marked, c.disagreeing);
    EXPECT_EQ(reading.disagree(), !c.disagreeing.isEmpty());
    if (!marked.isEmpty()) {
      const QString reasons = reading.sources.at(marked.first()).disagreements.join(QLatin1Char('|'));
      EXPECT_TRUE(reasons.contains(QLatin1String(c.reason))) << qPrintable(reasons);
    }
  }
}

TEST(TimecodeSourceRulesTest, FileDateAndBareDigitsHaveNoDropFlagToCompare) {
  TimecodeSourceReading reading;
  reading.streamRate = 30000.0 / 1001;
  TimecodeSource date = source(Kind::FileDate, "14:03:07:00", 0, false);
  date.dropFrameKnown = false;
  reading.sources = {date, source(Kind::PictureSEI, "14:03:07;00", 0, true)};
  ClipTimecodeSources::markDisagreements(reading);
  EXPECT_FALSE(reading.disagree()) << qPrintable(reading.disagreementLines().join(QLatin1Char('\n')));
  // Marking again does not pile the reasons up.
  reading.sources[1].timecode = QStringLiteral("14:03:08;00");
  ClipTimecodeSources::markDisagreements(reading);
  ClipTimecodeSources::markDisagreements(reading);
  EXPECT_EQ(reading.sources.at(0).disagreements.size(), 1);
  EXPECT_EQ(reading.disagreementLines().size(), 2);
}

TEST(TimecodeSourceRulesTest, RateBaseFromCameraTexts) {
  const std::pair<const char*, int> cases[] = {{"23.98p", 24}, {"23.976", 24}, {"24", 24},    {"25p", 25},
                                               {"29.97p", 30}, {"29.97i", 30}, {"59.94i", 30}, {"50i", 25},
                                               {"59.94p", 60}, {"30", 30},     {"", 0},        {"fast", 0}};
  for (const auto& [text, base] : cases)
    EXPECT_EQ(TimecodeSource::rateBaseFromText(QString::fromLatin1(text)), base) << text;
}

// ------------------------------------------------------- generated clips

class TimecodeSourcesOnClipsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/fenlo-tc-sources-XXXXXX"));
    if (CommandRunner::findExecutable(QStringLiteral("ffmpeg")).isEmpty()) return;
    const CommandResult made = testsupport::runOffMainThread(
        QStringLiteral("python3"), {testsupport::fixtureScript(QStringLiteral("timecode_sources.py")), dir_->path()},
        300000);
    generated_ = made.succeeded();
    error_ = QString::fromUtf8(made.standardError);
    manifest_ =
        QJsonDocument::fromJson(testsupport::readFile(dir_->path() + QStringLiteral("/manifest.json"))).object();
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    FENLO_REQUIRE_TOOL("ffmpeg");
    ASSERT_TRUE(generated_) << qPrintable(error_);
  }
  static QTemporaryDir* dir_;
  static bool generated_;
  static QString error_;
  static QJsonObject manifest_;
};

QTemporaryDir* TimecodeSourcesOnClipsTest::dir_ = nullptr;
bool TimecodeSourcesOnClipsTest::generated_ = false;
QString TimecodeSourcesOnClipsTest::error_;
QJsonObject TimecodeSourcesOnClipsTest::manifest_;

TEST_F(TimecodeSourcesOnClipsTest, EverySourceIsReadWithItsFlagAndBase) {
  const QJsonArray clips = manifest_.value(QStringLiteral("clips")).toArray();
  ASSERT_EQ(clips.size(), 7);
  for (const QJsonValue& value : clips) {
    const QJsonObject clip = value.toObject();
    const QString path = clip.value(QStringLiteral("path")).toString();
    SCOPED_TRACE(clip.value(QStringLiteral("name")).toString().toStdString());
    const std::unique_ptr<VolumeUtilities> recogniser = HDUtilities::utilityForFilePath(path);
    ASSERT_EQ(recogniser->volumeType(), clip.value(QStringLiteral("volumeType")).toInt());
    const TimecodeSourceReading reading = ClipTimecodeSources::forClip(path, *recogniser);
    EXPECT_EQ(QString::number(reading.streamRate, 'f', 2), clip.value(QStringLiteral("streamRate")).toString());
    const QJsonArray expected = clip.value(QStringLiteral("sources")).toArray();
    ASSERT_EQ(reading.sources.size(), expected.size()) << qPrintable(reading.disagreementLines().join(QLatin1Char('\n')));
    for (qsizetype i = 0; i < expected.size(); ++i) {
      const QJsonObject want = expected.at(i).toObject();
      const TimecodeSource& got = reading.sources.at(i);
      EXPECT_EQ(TimecodeSource::kindName(got.kind), want.value(QStringLiteral("kind")).toString());
      EXPECT_EQ(got.timecode, want.value(QStringLiteral("timecode")).toString());
      EXPECT_EQ(got.dropFrame, want.value(QStringLiteral("dropFrame")).toBool());
      if (want.contains(QStringLiteral("rateBase"))) {
        EXPECT_EQ(got.rateBase, want.value(QStringLiteral("rateBase")).toInt());
      }
      if (want.contains(QStringLiteral("role"))) {
        EXPECT_EQ(TimecodeSource::roleName(got.role), want.value(QStringLiteral("role")).toString());
      }
      if (want.contains(QStringLiteral("origin"))) {
        EXPECT_EQ(got.origin, want.value(QStringLiteral("origin")).toString());
      }
    }
    EXPECT_EQ(reading.disagree(), clip.value(QStringLiteral("disagree")).toBool())
        << qPrintable(reading.disagreementLines().join(QLatin1Char('\n')));
  }
}

TEST_F(TimecodeSourcesOnClipsTest, ADropFrameSidecarOnA25FpsFileIsMarkedForItsRateAndAgainstTheTrack) {
  const QString path = dir_->path() + QStringLiteral("/xdcam/BPAV/CLPR/124_0001_01/124_0001_01.MP4");
  const TimecodeSourceReading reading = ClipTimecodeSources::forClip(path);
  ASSERT_EQ(reading.sources.size(), 3);
  const QString start = reading.sources.at(0).disagreements.join(QLatin1Char('|'));
  EXPECT_TRUE(start.contains(QLatin1String("drop frame at base 25"))) << qPrintable(start);
  EXPECT_TRUE(start.contains(QLatin1String("Timecode track says off"))) << qPrintable(start);
  // The same label: the start itself agrees, only its drop flag does not.
  EXPECT_FALSE(start.contains(QLatin1String("start differs"))) << qPrintable(start);
}

TEST_F(TimecodeSourcesOnClipsTest, APathNoFamilyClaimsAndAMissingFileHaveNoSources) {
  const QString text = dir_->path() + QStringLiteral("/note.txt");
  testsupport::writeFile(text, "not a movie\n");
  for (const QString& path : {text, dir_->path() + QStringLiteral("/missing.mov")}) {
    const TimecodeSourceReading reading = ClipTimecodeSources::forClip(path);
    EXPECT_TRUE(reading.sources.isEmpty()) << qPrintable(path);
    EXPECT_FALSE(reading.disagree());
    EXPECT_EQ(reading.streamRate, 0);
  }
}

}  // namespace
