// HDUtilities: detection order and refinement, look-ups by type, title and
// HDVolume code, neutral answers, the shared instance and detection from
// several threads at once.

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "formats/HDUtilities.h"
#include "formats/JVCMP4Utilities.h"
#include "probe/MetadataDefinitions.h"
#include "formats/PanasonicP2Utilities.h"
#include "formats/SonyXDCAMExUtilities.h"
#include "formats/SonyXDCAMHDUtilities.h"
#include "support/TestSupport.h"
#include "support_p2_sony_cards.h"
#include "support/QtPrinters.h"
#include "util/DirectoryUtilities.h"

using p2sony::sharedCards;
using testsupport::TempDir;
using testsupport::writeFile;

TEST(RegistryTest, HoldsTheSixteenFamiliesInDetectionOrder) {
  const QList<int> order{1, 3, 6, 7, 4, 5, 2, 9, 8, 15, 12, 13, 17, 16, 10, 14};
  EXPECT_EQ(HDUtilities::detectionOrder(), order);
  QList<int> types;
  for (const std::unique_ptr<VolumeUtilities>& recogniser : HDUtilities::allUtilities()) {
    types << recogniser->volumeType();
  }
  EXPECT_EQ(types, order);
  // Each question builds new recognisers.
  EXPECT_NE(HDUtilities::allUtilities().front().get(), HDUtilities::allUtilities().front().get());
  EXPECT_EQ(HDUtilities().recognisers()->size(), 16u);
}

TEST(RegistryTest, LooksUpEveryFamilyByTypeAndTitle) {
  struct Case {
    int type;
    const char* title;
  };
  const Case cases[] = {
      {1, "Panasonic P2"},  {2, "Panasonic AVCHD"}, {3, "RED"},
      {4, "Sony XDCAM EX"}, {5, "Sony XDCAM HD"},   {6, "JVC-MP4"},
      {7, "JVC-QuickTime"}, {8, "Canon EOS"},       {9, "Canon AVCHD"},
      {10, "Apple QuickTime"}, {12, "GoPro"},       {13, "Sony NXCAM AVCHD"},
      {14, "FFmpeg"},       {15, "Canon XF"},       {16, "MXF"},
      {17, "Sony XAVC S"},
  };
  for (const Case& c : cases) {
    const std::unique_ptr<VolumeUtilities> recogniser = HDUtilities::utilityForType(c.type);
    EXPECT_EQ(recogniser->volumeType(), c.type);
    EXPECT_EQ(recogniser->volumeTitle(), QString::fromLatin1(c.title));
    EXPECT_EQ(HDUtilities::volumeTitleForType(c.type), QString::fromLatin1(c.title));
    EXPECT_EQ(HDUtilities::volumeTypeFromTitle(QString::fromLatin1(c.title)), c.type);
  }
  for (int unknown : {11, 0, 18, -1, 100}) {
    const std::unique_ptr<VolumeUtilities> recogniser = HDUtilities::utilityForType(unknown);
    EXPECT_EQ(recogniser->volumeType(), 11) << unknown;
    EXPECT_EQ(recogniser->volumeTitle(), QStringLiteral("Volume"));
  }
  EXPECT_EQ(HDUtilities::volumeTitleForType(18), QStringLiteral("Volume"));
  // Titles of the intermediate classes and of the undefined type, and
  // titles differing only in letter case, name no family.
  for (const char* title : {"AVCHD", "Sony XDCAM", "Volume", "jvc-mp4", "JVC-MP4 ", ""}) {
    EXPECT_EQ(HDUtilities::volumeTypeFromTitle(QString::fromLatin1(title)), 11) << title;
  }
  EXPECT_EQ(HDUtilities::hdUtility()->instanceVolumeTypeFromTitle(QStringLiteral("JVC-MP4")), 6);
}

TEST(RegistryTest, AttributesOfTheP2AndSonyFamilies) {
  struct Case {
    int type;
    bool ffmpeg;
    bool spanning;
    std::optional<QString> root;
  };
  const Case cases[] = {
      {1, false, true, QStringLiteral("CONTENTS")},
      {4, true, true, QStringLiteral("BPAV")},
      {5, true, false, QStringLiteral("BPAV")},
      {6, true, true, QStringLiteral("BPAV")},
      // MP4 movies the movie layer reads; the layout begins at PRIVATE/M4ROOT.
      {17, false, false, QStringLiteral("PRIVATE/M4ROOT")},
      {11, false, false, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::unique_ptr<VolumeUtilities> recogniser = HDUtilities::utilityForType(c.type);
    EXPECT_EQ(recogniser->requiresFFmpegToConvert(), c.ffmpeg) << c.type;
    EXPECT_EQ(recogniser->clipSpanningSupported(), c.spanning) << c.type;
    EXPECT_EQ(HDUtilities::doesVolumeTypeDoSpannedClips(c.type), c.spanning) << c.type;
    EXPECT_EQ(recogniser->rootOfUniquePathIdenifier(), c.root) << c.type;
  }
  SonyXDCAMUtilities shared;
  EXPECT_EQ(shared.volumeType(), 11);
  EXPECT_EQ(shared.volumeTitle(), QStringLiteral("Sony XDCAM"));
  EXPECT_EQ(shared.rootOfUniquePathIdenifier(), QStringLiteral("BPAV"));
  EXPECT_TRUE(shared.requiresFFmpegToConvert());
  EXPECT_EQ(PanasonicP2Utilities::kVolumeType, 1);
  EXPECT_EQ(PanasonicP2Utilities::utility()->volumeType(), 1);
}

TEST(RegistryTest, HdVolumeCodesConvert) {
  const int expected[] = {1, 2, 3, 4, 5, 13, 6, 7, 8, 9, 15, 10, 12, 14, 16};
  for (uint32_t code = 0; code < 15; ++code) {
    EXPECT_EQ(HDUtilities::hdVolumeToPoundDefinedVolume(code), expected[code]) << code;
    EXPECT_EQ(HDUtilities::titleForHDVolume(code), HDUtilities::volumeTitleForType(expected[code]));
    EXPECT_EQ(HDUtilities().utilityForHdType(code)->volumeType(), expected[code]);
  }
  for (uint32_t code : {15u, 16u, 1000u, 0xFFFFFFFFu}) {
    EXPECT_EQ(HDUtilities::hdVolumeToPoundDefinedVolume(code), 11) << code;
    EXPECT_EQ(HDUtilities::titleForHDVolume(code), QStringLiteral("Volume"));
  }
}

TEST(RegistryTest, RefinementHandsGeneralClaimsToSpecificFamilies) {
  struct Case {
    int firstClaim;
    const char* path;
    int expected;
  };
  const Case cases[] = {
      {4, "/m/C/PRIVATE/JVC/BPAV/CLPR/JVCA0001_01/JVCA0001_01.MP4", 6},
      {4, "/m/C/BPAV/CLPR/123_0001_01/123_0001_01.MP4", 4},
      {16, "/m/C/CONTENTS/VIDEO/0001AB.MXF", 1},
      {16, "/m/C/Clip/C0001.MXF", 5},
      {16, "/m/C/plain.MXF", 16},
      {14, "/m/C/Clip/C0001.MXF", 14},  // only MXF is tried after the fallback
      {5, "/m/C/CONTENTS/VIDEO/0001AB.MXF", 5},  // no row: the claim stands
      {1, "/m/C/Clip/C0001.MXF", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HDUtilities::refinedType(c.firstClaim, QString::fromUtf8(c.path)), c.expected) << c.path;
  }
}

TEST(RegistryTest, UnclaimedPathGetsTheNeutralRecogniser) {
  TempDir dir;
  const QString path = dir.file(QStringLiteral("noise.dat"));
  ASSERT_TRUE(writeFile(path, QByteArray(256 * 1024, '\x5a')));
  const std::unique_ptr<VolumeUtilities> recogniser = HDUtilities::utilityForFilePath(path);
  EXPECT_EQ(recogniser->volumeType(), 11);
  EXPECT_EQ(recogniser->volumeTitle(), QStringLiteral("Volume"));
  EXPECT_EQ(recogniser->startTimecodeForVideoFile(path), QStringLiteral("00:00:00:00"));
  EXPECT_EQ(recogniser->endTimecodeForVideoFile(path), VolDefaultTimecode);
  EXPECT_EQ(recogniser->framerateForVideoFile(path), QStringLiteral("29.97"));
  EXPECT_FALSE(recogniser->videoFileIsDropFrame(path));
  EXPECT_TRUE(recogniser->xmlDictionaryForFilePath(path).isEmpty());
  EXPECT_EQ(recogniser->audioFilesForMoviePath(path), std::nullopt);
  EXPECT_EQ(recogniser->uniqueIdentifierForVideoFile(path), QStringLiteral("noise"));
  EXPECT_EQ(recogniser->sourceFilePathForReferenceFile(path), path);
  EXPECT_EQ(recogniser->volumePartnerIdentifierForFilePath(path), dir.path());
  EXPECT_EQ(HDUtilities::durationOfMovieFileInMiliSeconds(path), 0);
  EXPECT_EQ(HDUtilities::volumeTypeFromFilePath(dir.file(QStringLiteral("missing.MXF"))), 11);
  EXPECT_EQ(HDUtilities::parentFolderPathForVideoFile(path), QFileInfo(dir.path()).fileName());
  EXPECT_EQ(HDUtilities::volumeTypeFromDrivePath(dir.path()), 11);
  EXPECT_FALSE(HDUtilities::reformatDrive(dir.path()));
}

TEST(RegistryTest, SharedInstanceIsCreatedOnceUnderARace) {
  std::atomic<bool> go{false};
  std::vector<VolumeUtilities*> seen(16, nullptr);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&, i] {
      while (!go.load()) std::this_thread::yield();
      seen[i] = &VolumeUtilities::sharedInstance();
    });
  }
  go = true;
  for (std::thread& thread : threads) thread.join();
  for (VolumeUtilities* instance : seen) EXPECT_EQ(instance, seen.front());
  EXPECT_EQ(&VolumeUtilities::sharedInstance(), seen.front());
  EXPECT_EQ(seen.front()->volumeType(), 11);
}

TEST(RegistryTest, GeneratedCardsAreDetectedAndAnsweredAsTheirFamilies) {
  const p2sony::Cards& cards = sharedCards();
  P2SONY_REQUIRE_CARDS(cards);
  for (const QJsonValue& cardValue : cards.manifest.value(QStringLiteral("cards")).toArray()) {
    const QJsonObject card = cardValue.toObject();
    for (const QJsonValue& clipValue : card.value(QStringLiteral("clips")).toArray()) {
      const QString path = clipValue.toObject().value(QStringLiteral("path")).toString();
      const int type = card.value(QStringLiteral("volumeType")).toInt();
      EXPECT_EQ(HDUtilities::volumeTypeFromFilePath(path), type) << qPrintable(path);
      EXPECT_TRUE(HDUtilities::filePathMatchesVolumeType(path, type));
      EXPECT_EQ(HDUtilities::fileRequiresFFmpegToConvert(path), type != 1);
      // Six frames (0.1 s at 59.94, 0.25 s at 23.98), read by the movie layer (P2) or the ffmpeg tool.
      const int64_t duration = HDUtilities::durationOfMovieFileInMiliSeconds(path);
      EXPECT_GE(duration, 90) << qPrintable(path);
      EXPECT_LE(duration, 260) << qPrintable(path);
    }
  }
  const QString p2 = cards.clips(QStringLiteral("p2")).at(0).toObject().value(QStringLiteral("path")).toString();
  EXPECT_EQ(HDUtilities::dataFilePathForVideoFile(p2),
            cards.clips(QStringLiteral("p2")).at(0).toObject().value(QStringLiteral("clipXml")).toString());
  EXPECT_EQ(HDUtilities::utilityForFilePath(p2)->dimensionsForVideoFile(p2), QStringLiteral("320 x 240"));
  const QString ex = cards.clips(QStringLiteral("xdcamex")).at(0).toObject().value(QStringLiteral("path")).toString();
  EXPECT_EQ(HDUtilities::utilityForFilePath(ex)->dimensionsForVideoFile(ex), QStringLiteral("N/A"));
}

namespace {

struct Answer {
  int type;
  QString start;
  QString rate;
  bool dropFrame;
  QVariantMap metadata;
  bool operator==(const Answer&) const = default;
};

Answer answerFor(const QString& path) {
  const std::unique_ptr<VolumeUtilities> recogniser = HDUtilities::utilityForFilePath(path);
  return Answer{recogniser->volumeType(), recogniser->startTimecodeForVideoFile(path),
                recogniser->framerateForVideoFile(path), recogniser->videoFileIsDropFrame(path),
                recogniser->xmlDictionaryForFilePath(path)};
}

}  // namespace

TEST(RegistryTest, EightThreadsDetectTheSameAnswersAtOnce) {
  const p2sony::Cards& cards = sharedCards();
  P2SONY_REQUIRE_CARDS(cards);
  // Every file of the four cards, sidecars and sound files included.
  const QStringList paths = DirectoryUtilities::sourceFilesAtDirectory(cards.outdir, true);
  ASSERT_GT(paths.size(), 50);
  QList<Answer> expected;
  for (const QString& path : paths) expected << answerFor(path);

  constexpr int kThreads = 8;
  std::vector<QList<Answer>> results(kThreads);
  std::atomic<int> running{kThreads};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Each thread starts at a different place so that the same family is
      // asked from several threads at the same moment.
      for (qsizetype i = 0; i < paths.size(); ++i) {
        const qsizetype at = (i + t * paths.size() / kThreads) % paths.size();
        results[t].append(answerFor(paths[at]));
      }
      --running;
    });
  }
  // Probes of the QuickTime family run on this thread; keep serving them.
  while (running.load() > 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    for (qsizetype i = 0; i < paths.size(); ++i) {
      const qsizetype at = (i + t * paths.size() / kThreads) % paths.size();
      EXPECT_TRUE(results[t][i] == expected[at]) << "thread " << t << ": " << qPrintable(paths[at]);
    }
  }
}
