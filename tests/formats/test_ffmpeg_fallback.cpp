// The ffmpeg fallback: what only the tool reads is claimed, what the
// extension screen rejects never is, and walking a folder of non-media files
// starts the tool for none of them. The tool is counted through the
// FenloFFmpegPath setting, pointed at a wrapper that logs every run.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include "base/ParallelFor.h"
#include "formats/ClipScanner.h"
#include "formats/HDFFmpegUtilities.h"
#include "formats/HDUtilities.h"
#include "probe/MetadataDefinitions.h"
#include "base/CommandRunner.h"
#include "base/UserDefaults.h"
#include "probe/FFmpegUtilities.h"
#include "support/HostileCards.h"
#include "support/TestSupport.h"
#include "support_cards_other.h"
#include "support/QtPrinters.h"
#include "util/DirectoryUtilities.h"

namespace {

// The settings of this test program live in a folder of their own, set
// before anything opens the store.
struct PrivateSettings {
  PrivateSettings() : dir(QDir::tempPath() + QStringLiteral("/fenlo-fallback-settings-XXXXXX")) {
    qputenv("FENLO_SETTINGS_FILE", (dir.path() + QStringLiteral("/settings.json")).toUtf8());
  }
  QTemporaryDir dir;
};
const PrivateSettings kSettings;

class CountedTool : public ::testing::Test {
 protected:
  void SetUp() override {
    FENLO_REQUIRE_TOOL(QStringLiteral("ffmpeg"));
    log_ = dir_.file(QStringLiteral("runs.log"));
    const QString wrapper = dir_.file(QStringLiteral("ffmpeg-counted"));
    const QString script = QStringLiteral("#!/bin/sh\necho run >> '%1'\nexec '%2' \"$@\"\n")
                               .arg(log_, CommandRunner::findExecutable(QStringLiteral("ffmpeg")));
    ASSERT_TRUE(testsupport::writeFile(wrapper, script.toUtf8()));
    ASSERT_TRUE(QFile::setPermissions(wrapper, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    UserDefaults::standardUserDefaults().setObject(wrapper, BRNFFmpegDefinitions::kFFmpegPathSetting);
    ASSERT_EQ(FFmpegUtilities::defaultFFmpegPath(), wrapper);
  }
  void TearDown() override { UserDefaults::standardUserDefaults().removeObjectForKey(BRNFFmpegDefinitions::kFFmpegPathSetting); }

  int toolRuns() const { return int(testsupport::readFile(log_).count("run\n")); }

  testsupport::TempDir dir_;
  QString log_;
};

TEST_F(CountedTool, MatroskaIsClaimedOnlyByTheFallback) {
  const othercards::Cards& cards = othercards::sharedCards();
  OTHERCARDS_REQUIRE(cards);
  const QString movie = cards.clipEndingWith(QStringLiteral("movie.mkv")).value("path").toString();
  HDFFmpegUtilities fallback;
  EXPECT_TRUE(fallback.filePathMatchesVolumeStructure(movie));
  EXPECT_GE(toolRuns(), 1);  // the wrapper is the tool that answered
  std::unique_ptr<VolumeUtilities> recogniser = HDUtilities::utilityForFilePath(movie);
  EXPECT_EQ(recogniser->volumeType(), VolumeTypes::FFmpeg);
  EXPECT_EQ(recogniser->volumeTitle(), QStringLiteral("FFmpeg"));
  EXPECT_TRUE(recogniser->requiresFFmpegToConvert());
  EXPECT_EQ(recogniser->startTimecodeForVideoFile(movie), QStringLiteral("00:00:00:00"));
  // The stream's own rate, never the neutral 29.97.
  EXPECT_EQ(recogniser->framerateForVideoFile(movie), QStringLiteral("25.00"));
  EXPECT_FALSE(recogniser->videoFileIsDropFrame(movie));
  EXPECT_EQ(recogniser->uniqueIdentifierForVideoFile(movie), QStringLiteral("movie"));
  EXPECT_TRUE(recogniser->xmlDictionaryForFilePath(movie).isEmpty());
  EXPECT_FALSE(recogniser->drivePathMatchesVolumeStructure(cards.outdir));
  EXPECT_FALSE(recogniser->volumeDriveHasVideoFiles(cards.outdir));
}

TEST_F(CountedTool, ScreenedExtensionsNeverStartTheTool) {
  const othercards::Cards& cards = othercards::sharedCards();
  OTHERCARDS_REQUIRE(cards);
  // A real movie under a screened name stays unclaimed, unopened.
  const QString movie = cards.clipEndingWith(QStringLiteral("movie.mkv")).value("path").toString();
  HDFFmpegUtilities fallback;
  for (const char* name : {"movie.txt", "movie.JPG", "movie_jpg", "clip.CPI", "clip.mpl", "A001C001.R3D"}) {
    const QString copy = dir_.file(QString::fromLatin1(name));
    ASSERT_TRUE(QFile::copy(movie, copy));
    EXPECT_FALSE(fallback.filePathMatchesVolumeStructure(copy)) << name;
  }
  EXPECT_EQ(toolRuns(), 0);
}

TEST_F(CountedTool, StillImagesAreNotClips) {
  const othercards::Cards& cards = othercards::sharedCards();
  OTHERCARDS_REQUIRE(cards);
  HDFFmpegUtilities fallback;
  const QString thumbnail = cards.clips(QStringLiteral("eos")).first().toObject().value("sidecar").toString();
  EXPECT_FALSE(fallback.filePathMatchesVolumeStructure(thumbnail));
  // The same JPEG under a name the screen lets through.
  const QString renamed = dir_.file(QStringLiteral("poster.jfif"));
  ASSERT_TRUE(QFile::copy(thumbnail, renamed));
  EXPECT_FALSE(fallback.filePathMatchesVolumeStructure(renamed));
  EXPECT_EQ(HDUtilities::volumeTypeFromFilePath(renamed), VolumeTypes::Undefined);
}

TEST_F(CountedTool, AThousandNonMediaFilesAreWalkedWithoutTheTool) {
  const othercards::Cards& cards = othercards::sharedCards();
  OTHERCARDS_REQUIRE(cards);
  // Texts, sidecars and real images, copied up to 1,000 files.
  const QString folder = dir_.path() + QStringLiteral("/not media");
  ASSERT_TRUE(QDir().mkpath(folder));
  const QFileInfoList kinds = QDir(cards.nonMediaFolder()).entryInfoList(QDir::Files, QDir::Name);
  ASSERT_GE(kinds.size(), 13);
  for (int i = 0; i < 1000; ++i) {
    const QFileInfo& kind = kinds.at(i % kinds.size());
    ASSERT_TRUE(QFile::copy(kind.filePath(), folder + QStringLiteral("/n%1.%2").arg(i).arg(kind.suffix())));
  }
  const QStringList files = DirectoryUtilities::sourceFilesAtDirectory(folder);
  ASSERT_EQ(files.size(), 1000);
  int claimed = 0;
  for (const QString& file : files) {
    if (HDUtilities::utilityForFilePath(file)->volumeType() != VolumeTypes::Undefined) ++claimed;
  }
  EXPECT_EQ(claimed, 0);
  EXPECT_EQ(toolRuns(), 0);
}

TEST_F(CountedTool, ManyEmptyMxfFilesNeverReachAChosenTool) {
  // Empty files under a movie name, as a failed copy leaves them: none is a
  // clip and none starts the tool, whichever tool the user chose.
  const QString folder = dir_.path() + QStringLiteral("/empty card");
  ASSERT_TRUE(hostilecards::makeEmptyMxfFiles(folder, 2000));
  EXPECT_TRUE(ClipScanner::movieFilesAtPath(folder, true, {}, ParallelFor::workerCount()).isEmpty());
  EXPECT_EQ(toolRuns(), 0);
}

}  // namespace
