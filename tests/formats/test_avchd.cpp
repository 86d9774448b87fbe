// AVCHD: the shared stream-file test, the refinement that tells Panasonic,
// Canon and Sony cards apart, the clip information timecode (bytes and
// generated cards, cut short included) and the stream's own frame rate.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include "formats/CanonAVCHDUtilities.h"
#include "formats/HDUtilities.h"
#include "probe/MetadataDefinitions.h"
#include "formats/PanasonicAVCHDUtilities.h"
#include "formats/SonyAVCHDUtilities.h"
#include "support/TestSupport.h"
#include "support/QtPrinters.h"
#include "support_cards_other.h"

namespace {

QByteArray hex(const char* text) { return QByteArray::fromHex(QByteArray(text)); }

TEST(AVCHD, FamiliesAnswerTheirTitlesTypesAndRoots) {
  struct Row {
    std::unique_ptr<VolumeUtilities> recogniser;
    int type;
    const char* title;
    const char* root;
  };
  Row rows[] = {{AVCHDUtilities::utility(), 11, "AVCHD", "PRIVATE"},
                {PanasonicAVCHDUtilities::utility(), 2, "Panasonic AVCHD", "PRIVATE"},
                {CanonAVCHDUtilities::utility(), 9, "Canon AVCHD", "PRIVATE"},
                {SonyAVCHDUtilities::utility(), 13, "Sony NXCAM AVCHD", "AVCHD"}};
  for (const Row& row : rows) {
    EXPECT_EQ(row.recogniser->volumeType(), row.type);
    EXPECT_EQ(row.recogniser->volumeTitle(), QString::fromLatin1(row.title));
    EXPECT_EQ(row.recogniser->rootOfUniquePathIdenifier(), QString::fromLatin1(row.root));
    EXPECT_TRUE(row.recogniser->requiresFFmpegToConvert());
    EXPECT_FALSE(row.recogniser->videoFileIsDropFrame(QStringLiteral("/c/AVCHD/BDMV/STREAM/00000.MTS")));
  }
}

TEST(AVCHD, SharedStreamFileTestIgnoresLetterCase) {
  struct Case {
    const char* path;
    bool claimed;
  };
  for (const Case& c : {Case{"/c/PRIVATE/AVCHD/BDMV/STREAM/00000.MTS", true},
                        Case{"/c/private/avchd/bdmv/stream/00000.mts", true},
                        Case{"/c/AVCHD/BDMV/STREAM/00001.MTS", true},
                        Case{"/c/AVCHD/BDMV/STREAM/00000.M2TS", false},
                        Case{"/c/AVCHD/BDMV/CLIPINF/00000.MTS", false},
                        Case{"/c/AVCHD/BDMV/STREAM/SUB/00000.MTS", false},
                        Case{"/c/BDMV/STREAM/00000.MTS", false}, Case{"00000.MTS", false}}) {
    EXPECT_EQ(AVCHDUtilities::pathIsAVCHDStreamFile(QString::fromLatin1(c.path)), c.claimed) << c.path;
    EXPECT_EQ(PanasonicAVCHDUtilities().filePathMatchesVolumeStructure(QString::fromLatin1(c.path)), c.claimed);
  }
  EXPECT_FALSE(SonyAVCHDUtilities().filePathMatchesVolumeStructure(
      QStringLiteral("/c/PRIVATE/AVCHD/BDMV/STREAM/00000.MTS")));
  EXPECT_TRUE(SonyAVCHDUtilities().filePathMatchesVolumeStructure(QStringLiteral("/c/AVCHD/BDMV/STREAM/00000.MTS")));
  // The Canon marker folder must exist.
  EXPECT_FALSE(CanonAVCHDUtilities().filePathMatchesVolumeStructure(
      QStringLiteral("/nowhere/PRIVATE/AVCHD/BDMV/STREAM/00000.MTS")));
}

TEST(AVCHD, ClipInformationTimecodeFromBytes) {
  struct Case {
    const char* bytes;
    std::optional<QString> timecode;
  };
  // Field at length - 8: frames, seconds, minutes, hours, one BCD pair each.
  for (const Case& c : {Case{"48444d5630323030" "12345601" "00000000", QStringLiteral("01:56:34:12")},
                        Case{"23595923" "ffffffff", QStringLiteral("23:59:59:23")},  // exactly eight bytes
                        Case{"00000000" "00000000", QStringLiteral("00:00:00:00")},
                        Case{"aa" "1a345601" "00000000", std::nullopt},  // a nibble above 9
                        Case{"12345601" "000000", std::nullopt},         // seven bytes
                        Case{"", std::nullopt}}) {
    EXPECT_EQ(PanasonicAVCHDUtilities::startTimecodeFromClipInformation(hex(c.bytes)), c.timecode) << c.bytes;
  }
}

TEST(AVCHDCards, RefinementTellsTheThreeFamiliesApart) {
  const othercards::Cards& cards = othercards::sharedCards();
  OTHERCARDS_REQUIRE(cards);
  int seen = 0;
  for (const char* family : {"avchd_panasonic", "avchd_canon", "avchd_sony"}) {
    for (const QJsonValue& value : cards.clips(QString::fromLatin1(family))) {
      const QString path = value.toObject().value("path").toString();
      EXPECT_TRUE(PanasonicAVCHDUtilities().filePathMatchesVolumeStructure(path)) << qPrintable(path);
      EXPECT_EQ(HDUtilities::volumeTypeFromFilePath(path), value.toObject().value("volumeType").toInt())
          << qPrintable(path);
      ++seen;
    }
  }
  EXPECT_GE(seen, 6);
}

TEST(AVCHDCards, PanasonicReadsTheStartTimecodeOthersAnswerTheDefault) {
  const othercards::Cards& cards = othercards::sharedCards();
  OTHERCARDS_REQUIRE(cards);
  for (const QJsonValue& value : cards.clips(QStringLiteral("avchd_panasonic"))) {
    const QJsonObject clip = value.toObject();
    const QString path = clip.value("path").toString();
    PanasonicAVCHDUtilities panasonic;
    EXPECT_EQ(panasonic.dataFilePathForVideoFile(path), clip.value("sidecar").toString());
    EXPECT_EQ(panasonic.startTimecodeForVideoFile(path), clip.value("startTimecode").toString());
    const QVariantMap dictionary = panasonic.xmlDictionaryForFilePath(path);
    EXPECT_EQ(dictionary.value(VolStartTimecode).toString(), clip.value("startTimecode").toString());
    EXPECT_TRUE(dictionary.value(VolVideoCodec).toString().startsWith(QLatin1String("h264")));
    EXPECT_TRUE(dictionary.contains(VolDuration));
  }
  for (const char* family : {"avchd_canon", "avchd_sony"}) {
    const QString path = cards.clips(QString::fromLatin1(family)).first().toObject().value("path").toString();
    std::unique_ptr<VolumeUtilities> recogniser = HDUtilities::utilityForFilePath(path);
    EXPECT_EQ(recogniser->startTimecodeForVideoFile(path), QStringLiteral("00:00:00:00")) << family;
    EXPECT_TRUE(recogniser->xmlDictionaryForFilePath(path).isEmpty()) << family;
    EXPECT_TRUE(recogniser->dataFilePathForVideoFile(path)) << family;
  }
}

// A 25p or 50p camera's clips are not 29.97: the rate is the stream's own.
TEST(AVCHDCards, FrameRateIsTheStreamsOwn) {
  const othercards::Cards& cards = othercards::sharedCards();
  OTHERCARDS_REQUIRE(cards);
  struct Case {
    const char* family;
    const char* rate;
  };
  for (const Case& c : {Case{"avchd_panasonic", "25.00"}, Case{"avchd_canon", "29.97"}, Case{"avchd_sony", "50.00"}}) {
    for (const QJsonValue& value : cards.clips(QString::fromLatin1(c.family))) {
      const QString path = value.toObject().value("path").toString();
      std::unique_ptr<VolumeUtilities> recogniser = HDUtilities::utilityForFilePath(path);
      EXPECT_EQ(recogniser->framerateForVideoFile(path), QString::fromLatin1(c.rate)) << c.family;
      EXPECT_EQ(recogniser->framerateForVideoFile(path, FramerateTypeTimecode), QString::fromLatin1(c.rate));
    }
  }
}

class AVCHDCardCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    const othercards::Cards& cards = othercards::sharedCards();
    OTHERCARDS_REQUIRE(cards);
    card_ = dir_.path() + QStringLiteral("/CARD 01");
    ASSERT_TRUE(othercards::copyTree(cards.card(QStringLiteral("avchd_panasonic")), card_));
    stream_ = card_ + QStringLiteral("/PRIVATE/AVCHD/BDMV/STREAM/00000.MTS");
    clipInformation_ = card_ + QStringLiteral("/PRIVATE/AVCHD/BDMV/CLIPINF/00000.CPI");
  }
  testsupport::TempDir dir_;
  QString card_;
  QString stream_;
  QString clipInformation_;
};

TEST_F(AVCHDCardCopy, ClipInformationCutShortOrMissingGivesTheDefault) {
  PanasonicAVCHDUtilities panasonic;
  ASSERT_NE(panasonic.startTimecodeForVideoFile(stream_), QStringLiteral("00:00:00:00"));
  const QByteArray whole = testsupport::readFile(clipInformation_);
  for (qsizetype size : {qsizetype(0), qsizetype(1), qsizetype(7), qsizetype(9)}) {
    ASSERT_TRUE(testsupport::writeFile(clipInformation_, whole.left(size)));
    const QString timecode = panasonic.startTimecodeForVideoFile(stream_);
    // Cut at 9 bytes, the last eight are header bytes, not BCD.
    EXPECT_EQ(timecode, QStringLiteral("00:00:00:00")) << size;
  }
  ASSERT_TRUE(QFile::remove(clipInformation_));
  EXPECT_FALSE(panasonic.dataFilePathForVideoFile(stream_));
  EXPECT_EQ(panasonic.startTimecodeForVideoFile(stream_), QStringLiteral("00:00:00:00"));
}

TEST_F(AVCHDCardCopy, UnreadableStreamHasTheNeutralRate) {
  ASSERT_TRUE(testsupport::writeFile(stream_, QByteArray("not a transport stream")));
  EXPECT_EQ(PanasonicAVCHDUtilities().framerateForVideoFile(stream_), QStringLiteral("29.97"));
  EXPECT_EQ(PanasonicAVCHDUtilities().framerateForVideoFile(card_ + QStringLiteral("/missing.MTS")),
            QStringLiteral("29.97"));
}

TEST_F(AVCHDCardCopy, CardLayoutAndErasing) {
  PanasonicAVCHDUtilities panasonic;
  SonyAVCHDUtilities sony;
  EXPECT_TRUE(panasonic.cardLayoutMatches(card_));
  EXPECT_FALSE(sony.cardLayoutMatches(card_));
  // Not a removable drive: neither the card test nor erasing applies.
  EXPECT_FALSE(panasonic.drivePathMatchesVolumeStructure(card_));
  EXPECT_FALSE(panasonic.volumeDriveHasVideoFiles(card_));
  EXPECT_FALSE(panasonic.reformatDrivePath(card_));
  EXPECT_TRUE(QFileInfo::exists(stream_));

  ASSERT_TRUE(QFile::remove(card_ + QStringLiteral("/PRIVATE/AVCHD/BDMV/MOVIEOBJ.BDM")));
  EXPECT_FALSE(panasonic.cardLayoutMatches(card_));
  ASSERT_TRUE(testsupport::writeFile(card_ + QStringLiteral("/.hidden-note"), QByteArray("x")));
  EXPECT_TRUE(AVCHDUtilities::eraseCard(card_));
  EXPECT_TRUE(QDir(card_).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));
  EXPECT_FALSE(AVCHDUtilities::eraseCard(dir_.file(QStringLiteral("missing"))));
}

TEST(AVCHDCards, SonyCardLayoutIsAtTheRoot) {
  const othercards::Cards& cards = othercards::sharedCards();
  OTHERCARDS_REQUIRE(cards);
  EXPECT_TRUE(SonyAVCHDUtilities().cardLayoutMatches(cards.card(QStringLiteral("avchd_sony"))));
  EXPECT_FALSE(PanasonicAVCHDUtilities().cardLayoutMatches(cards.card(QStringLiteral("avchd_sony"))));
  EXPECT_TRUE(CanonAVCHDUtilities().cardLayoutMatches(cards.card(QStringLiteral("avchd_canon"))));
}

TEST(AVCHD, StreamsAreOrderedByNumber) {
  const QStringList ordered = PanasonicAVCHDUtilities().orderVolumeVideoFiles(
      {QStringLiteral("/c/00012.MTS"), QStringLiteral("/c/00003.MTS"), QStringLiteral("/c/00010.MTS")});
  EXPECT_EQ(ordered, (QStringList{QStringLiteral("/c/00003.MTS"), QStringLiteral("/c/00010.MTS"),
                                  QStringLiteral("/c/00012.MTS")}));
}

}  // namespace
