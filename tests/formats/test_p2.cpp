// Panasonic P2: claims, clip XML values, sound files, icons, spanning,
// ordering and card clearing, over generated cards and small hand-made trees.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include "formats/HDUtilities.h"
#include "formats/PanasonicP2Utilities.h"
#include "platform/VolumeSource.h"
#include "support/TestSupport.h"
#include "support_p2_sony_cards.h"
#include "support/QtPrinters.h"

using p2sony::sharedCards;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

QString pathOf(const QJsonValue& clip) { return clip.toObject().value(QStringLiteral("path")).toString(); }

QStringList stringList(const QJsonValue& value) {
  QStringList out;
  for (const QJsonValue& item : value.toArray()) out << item.toString();
  return out;
}

// A P2 clip XML of a spanned series; previous/next may be empty.
QByteArray seriesXml(const QString& name, const QString& previous, const QString& next, bool top = true) {
  QByteArray connection;
  if (top) connection += "<Top><GlobalClipID>0AFIRST</GlobalClipID></Top>";
  if (!previous.isEmpty()) connection += "<Previous><ClipName>" + previous.toUtf8() + "</ClipName></Previous>";
  if (!next.isEmpty()) connection += "<Next><ClipName>" + next.toUtf8() + "</ClipName></Next>";
  return "<?xml version=\"1.0\"?>\n<P2Main>\n <ClipContent>\n  <ClipName>" + name.toUtf8() +
         "</ClipName>\n  <EditUnit>1/25</EditUnit>\n  <Relation><GlobalShotID>SHOT</GlobalShotID><Connection>" +
         connection + "</Connection></Relation>\n </ClipContent>\n</P2Main>\n";
}

// card/CONTENTS/VIDEO/<name>.MXF with card/CONTENTS/CLIP/<name>.XML holding xml.
QString makeP2Clip(const QString& card, const QString& name, const QByteArray& xml) {
  QDir().mkpath(card + QStringLiteral("/CONTENTS/VIDEO"));
  QDir().mkpath(card + QStringLiteral("/CONTENTS/CLIP"));
  const QString video = card + QStringLiteral("/CONTENTS/VIDEO/") + name + QStringLiteral(".MXF");
  writeFile(video, "picture");
  if (!xml.isNull()) writeFile(card + QStringLiteral("/CONTENTS/CLIP/") + name + QStringLiteral(".XML"), xml);
  return video;
}

QStringList names(const QStringList& paths) {
  QStringList out;
  for (const QString& path : paths) out << QFileInfo(path).completeBaseName();
  return out;
}

}  // namespace

TEST(P2Test, ClaimsPictureFilesAndTellsSoundFilesApart) {
  struct Case {
    const char* path;
    bool picture;
    bool sound;
  };
  const Case cases[] = {
      {"/media/P2/CONTENTS/VIDEO/0001AB.MXF", true, false},
      {"/media/P2/CONTENTS/VIDEO/0001AB.mxf", true, false},
      {"/media/P2/CONTENTS/AUDIO/0001AB00.MXF", false, true},
      {"/media/P2/contents/video/0001AB.MXF", false, false},
      {"/media/P2/CONTENTS/VIDEO/sub/0001AB.MXF", false, false},
      {"/media/P2/CONTENTS/VIDEO/0001AB.MOV", false, false},
      {"/media/P2/CONTENTS/CLIP/0001AB.XML", false, false},
      {"CONTENTS/VIDEO/0001AB.MXF", false, false},
  };
  PanasonicP2Utilities p2;
  for (const Case& c : cases) {
    const QString path = QString::fromUtf8(c.path);
    EXPECT_EQ(p2.filePathMatchesVolumeStructure(path), c.picture) << c.path;
    EXPECT_EQ(PanasonicP2Utilities::filePathIsP2AudioFile(path), c.sound) << c.path;
  }
}

TEST(P2Test, GeneratedClipsAnswerTheirKnownValues) {
  const p2sony::Cards& cards = sharedCards();
  P2SONY_REQUIRE_CARDS(cards);
  const QJsonArray clips = cards.clips(QStringLiteral("p2"));
  ASSERT_EQ(clips.size(), 5);
  for (const QJsonValue& value : clips) {
    const QJsonObject clip = value.toObject();
    const QString path = clip.value(QStringLiteral("path")).toString();
    SCOPED_TRACE(path.toStdString());
    const std::unique_ptr<VolumeUtilities> recogniser = HDUtilities::utilityForFilePath(path);
    ASSERT_EQ(recogniser->volumeType(), 1);
    EXPECT_EQ(recogniser->volumeTitle(), QStringLiteral("Panasonic P2"));
    EXPECT_FALSE(recogniser->requiresFFmpegToConvert());
    EXPECT_EQ(recogniser->startTimecodeForVideoFile(path), clip.value(QStringLiteral("startTimecode")).toString());
    EXPECT_EQ(recogniser->videoFileIsDropFrame(path), clip.value(QStringLiteral("dropFrame")).toBool());
    EXPECT_EQ(recogniser->framerateForVideoFile(path), clip.value(QStringLiteral("frameRate")).toString());
    EXPECT_EQ(recogniser->framerateForVideoFile(path, FramerateTypeTimecode),
              clip.value(QStringLiteral("timecodeRate")).toString());
    EXPECT_EQ(recogniser->framerateForVideoFile(path, 0), QStringLiteral("29.97"));
    EXPECT_EQ(recogniser->uniqueIdentifierForVideoFile(path), clip.value(QStringLiteral("uniqueIdentifier")).toString());
    EXPECT_EQ(PanasonicP2Utilities::userClipNameForVideoFile(path), clip.value(QStringLiteral("userClipName")).toString());
    EXPECT_EQ(recogniser->dataFilePathForVideoFile(path), clip.value(QStringLiteral("clipXml")).toString());
    // Only the channels 00 to 03 are looked for, however many there are.
    EXPECT_EQ(recogniser->audioFilesForMoviePath(path).value_or(QStringList()),
              stringList(clip.value(QStringLiteral("audioFiles"))));
    const QVariantMap dictionary = recogniser->xmlDictionaryForFilePath(path);
    EXPECT_EQ(dictionary.value(QStringLiteral("StartTimecode")).toString(),
              clip.value(QStringLiteral("startTimecode")).toString());
    EXPECT_EQ(dictionary.value(QStringLiteral("UserClipName")).toString(),
              clip.value(QStringLiteral("userClipName")).toString());
    EXPECT_TRUE(dictionary.contains(QStringLiteral("EditUnit")));
  }
  const QString second = pathOf(clips.at(1));
  EXPECT_EQ(PanasonicP2Utilities::audioFileForMovie(second, QStringLiteral("03")).value_or(QString()),
            QFileInfo(second).absolutePath().replace(QStringLiteral("/VIDEO"), QStringLiteral("/AUDIO")) +
                QStringLiteral("/0002AB03.MXF"));
  EXPECT_EQ(PanasonicP2Utilities::audioFileForMovie(second, QStringLiteral("07")), std::nullopt);
  for (const QJsonValue& audio : cards.card(QStringLiteral("p2")).value(QStringLiteral("audioFiles")).toArray()) {
    EXPECT_TRUE(PanasonicP2Utilities::filePathIsP2AudioFile(audio.toString()));
    EXPECT_FALSE(PanasonicP2Utilities().filePathMatchesVolumeStructure(audio.toString()));
  }
  EXPECT_EQ(HDUtilities::parentFolderPathForVideoFile(second), QStringLiteral("P2CARD"));
}

TEST(P2Test, FrameRatesFromEditUnitAndFrameRateElement) {
  struct Case {
    std::optional<QString> text;
    const char* expected;
  };
  const Case editUnits[] = {
      {QStringLiteral("1001/30000"), "29.97"}, {QStringLiteral("1/25"), "25.00"},
      {QStringLiteral("1001/24000"), "23.98"}, {QStringLiteral("1001/60000"), "59.94"},
      {QStringLiteral("1/50"), "50.00"},       {QStringLiteral(" 1001 / 30000 "), "29.97"},
      // No finite rate, malformed numbers and missing parts: the neutral rate.
      {QStringLiteral("0/25"), "29.97"},       {QStringLiteral("25"), "29.97"},
      {QStringLiteral("1001/"), "29.97"},      {QStringLiteral("a/b"), "29.97"},
      {QStringLiteral(""), "29.97"},           {std::nullopt, "29.97"},
      {QStringLiteral("-1/25"), "29.97"},
  };
  for (const Case& c : editUnits) {
    EXPECT_EQ(PanasonicP2Utilities::frameRateFromEditUnit(c.text), QString::fromLatin1(c.expected))
        << c.text.value_or(QStringLiteral("(none)")).toStdString();
  }
  const Case frameRates[] = {
      {QStringLiteral("29.97i"), "29.97"}, {QStringLiteral("25p"), "25.00"},   {QStringLiteral("59.94i"), "59.94"},
      {QStringLiteral("23.98p"), "23.98"}, {QStringLiteral("50i"), "50.00"},   {QStringLiteral("abc"), "29.97"},
      {QStringLiteral(""), "29.97"},       {QStringLiteral("29.97.1"), "29.97"}, {std::nullopt, "29.97"},
  };
  for (const Case& c : frameRates) {
    EXPECT_EQ(PanasonicP2Utilities::frameRateFromFrameRateElement(c.text), QString::fromLatin1(c.expected))
        << c.text.value_or(QStringLiteral("(none)")).toStdString();
  }
}

TEST(P2Test, ClipXmlEdgesGiveNeutralAnswers) {
  TempDir dir;
  const QString card = dir.file(QStringLiteral("P2 kärt.v2"));
  PanasonicP2Utilities p2;
  // The timecode rate of a drop-frame card: the element's content, whatever
  // the attributes of its opening tag.
  const QString dropFrame = makeP2Clip(card, QStringLiteral("0001AB"), R"(<P2Main><ClipContent>
    <FrameRate DropFrameFlag="true">59.94i</FrameRate><StartTimecode> 01:00:00;00 </StartTimecode>
  </ClipContent></P2Main>)");
  EXPECT_EQ(p2.framerateForVideoFile(dropFrame, FramerateTypeTimecode), QStringLiteral("59.94"));
  EXPECT_EQ(p2.framerateForVideoFile(dropFrame), QStringLiteral("29.97"));  // no EditUnit
  EXPECT_TRUE(p2.videoFileIsDropFrame(dropFrame));
  EXPECT_EQ(p2.startTimecodeForVideoFile(dropFrame), QStringLiteral("01:00:00;00"));
  // The clip XML exists but has no GlobalClipID: none.
  EXPECT_TRUE(p2.uniqueIdentifierForVideoFile(dropFrame).isNull());
  EXPECT_EQ(PanasonicP2Utilities::userClipNameForVideoFile(dropFrame), QStringLiteral("0001AB"));

  const QString notDrop = makeP2Clip(card, QStringLiteral("0002AB"), R"(<P2Main><ClipContent>
    <FrameRate DropFrameFlag="false">25p</FrameRate></ClipContent></P2Main>)");
  EXPECT_FALSE(p2.videoFileIsDropFrame(notDrop));
  EXPECT_EQ(p2.startTimecodeForVideoFile(notDrop), QStringLiteral("00:00:00:00"));

  struct Damaged {
    const char* name;
    QByteArray xml;
  };
  const Damaged damaged[] = {
      {"missing", QByteArray()},
      {"empty", ""},
      {"truncated in the timecode", "<P2Main><ClipContent><EditUnit>1/25</EditUnit><StartTimecode>01:00:"},
      {"binary", QByteArray("\x00\xff\xfe\x01garbage", 11)},
      {"not a timecode", "<P2Main><ClipContent><StartTimecode>soon</StartTimecode></ClipContent></P2Main>"},
  };
  for (const Damaged& d : damaged) {
    const QString clip = makeP2Clip(card + QStringLiteral("/") + QString::fromLatin1(d.name).replace(' ', '_'),
                                    QStringLiteral("0003AB"), d.xml);
    EXPECT_EQ(p2.startTimecodeForVideoFile(clip), QStringLiteral("00:00:00:00")) << d.name;
    EXPECT_FALSE(p2.videoFileIsDropFrame(clip)) << d.name;
    EXPECT_FALSE(p2.fileIsInASpannedSeries(clip)) << d.name;
  }
  // The truncated file still gives what was complete.
  const QString truncated = card + QStringLiteral("/truncated_in_the_timecode/CONTENTS/VIDEO/0003AB.MXF");
  EXPECT_EQ(p2.framerateForVideoFile(truncated), QStringLiteral("25.00"));
  // Without clip XML: the file name is the identifier, the dictionary is empty.
  const QString missing = card + QStringLiteral("/missing/CONTENTS/VIDEO/0003AB.MXF");
  EXPECT_EQ(p2.uniqueIdentifierForVideoFile(missing), QStringLiteral("0003AB"));
  EXPECT_TRUE(p2.xmlDictionaryForFilePath(missing).isEmpty());
  EXPECT_EQ(p2.audioFilesForMoviePath(missing), std::nullopt);
  EXPECT_EQ(p2.spanPartnerIdentifierForPath(missing), std::nullopt);
}

TEST(P2Test, IconsAreTriedBmpThenJpegThenJpgAndTheLastWins) {
  TempDir dir;
  const QString card = dir.file(QStringLiteral("P2CARD"));
  const QString clip = makeP2Clip(card, QStringLiteral("0001AB"), "<P2Main/>");
  QDir().mkpath(card + QStringLiteral("/CONTENTS/ICON"));
  auto icon = [&](const char* extension, int width) {
    QImage image(width, 10, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString path = card + QStringLiteral("/CONTENTS/ICON/0001AB") + QLatin1String(extension);
    ASSERT_TRUE(image.save(path, extension[1] == 'B' ? "BMP" : "JPEG"));
  };
  PanasonicP2Utilities p2;
  icon(".BMP", 11);
  EXPECT_EQ(p2.snapShotOfVideoFile(clip, dir.path()).width(), 11);
  icon(".jpeg", 12);
  EXPECT_EQ(p2.snapShotOfVideoFile(clip, dir.path()).width(), 12);
  icon(".jpg", 13);
  EXPECT_EQ(p2.snapShotOfVideoFile(clip, dir.path()).width(), 13);
  // A damaged .jpg is not an image; the .jpeg before it stays the answer.
  writeFile(card + QStringLiteral("/CONTENTS/ICON/0001AB.jpg"), "not a picture");
  EXPECT_EQ(p2.snapShotOfVideoFile(clip, dir.path()).width(), 12);
}

TEST(P2Test, ClipWithoutIconGetsTheMovieStillAndLeavesNothingBehind) {
  const p2sony::Cards& cards = sharedCards();
  P2SONY_REQUIRE_CARDS(cards);
  const QString noIcon = pathOf(cards.clips(QStringLiteral("p2")).at(4));
  TempDir scratch;
  const QImage still = PanasonicP2Utilities().snapShotOfVideoFile(noIcon, scratch.path());
  EXPECT_FALSE(still.isNull());
  EXPECT_TRUE(QDir(scratch.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
  const QString withIcon = pathOf(cards.clips(QStringLiteral("p2")).at(1));
  EXPECT_EQ(PanasonicP2Utilities().snapShotOfVideoFile(withIcon, scratch.path()).size(), QSize(80, 60));
}

TEST(P2Test, SpannedSeriesIsRebuiltFromItsLinks) {
  TempDir dir;
  const QString card = dir.file(QStringLiteral("P2CARD"));
  const QString first = makeP2Clip(card, QStringLiteral("0001AB"), seriesXml("0001AB", "", "0002AB"));
  const QString middle = makeP2Clip(card, QStringLiteral("0002AB"), seriesXml("0002AB", "0001AB", "0003AB"));
  const QString last = makeP2Clip(card, QStringLiteral("0003AB"), seriesXml("0003AB", "0002AB", ""));
  PanasonicP2Utilities p2;
  EXPECT_EQ(p2.sortSpannedClipSeries({last, middle, first}), QStringList({first, middle, last}));
  EXPECT_EQ(p2.sortSpannedClipSeries({first, last}), QStringList({first, last}));

  // Four parts with the middle ones given backwards.
  const QString fourth = makeP2Clip(card, QStringLiteral("0004AB"), seriesXml("0004AB", "0003AB", ""));
  makeP2Clip(card, QStringLiteral("0003AB"), seriesXml("0003AB", "0002AB", "0004AB"));
  const QString third = card + QStringLiteral("/CONTENTS/VIDEO/0003AB.MXF");
  EXPECT_EQ(p2.sortSpannedClipSeries({fourth, third, middle, first}), QStringList({first, middle, third, fourth}));

  // Broken series come back unchanged.
  const QString orphan = makeP2Clip(card, QStringLiteral("0009AB"), seriesXml("0009AB", "0007AB", "0010AB"));
  EXPECT_EQ(p2.sortSpannedClipSeries({fourth, orphan, first}), QStringList({fourth, orphan, first}));
  EXPECT_EQ(p2.sortSpannedClipSeries({middle, fourth}), QStringList({middle, fourth}));  // no first
  const QString plain = makeP2Clip(card, QStringLiteral("0011AB"), seriesXml("0011AB", "", "", false));
  EXPECT_EQ(p2.sortSpannedClipSeries({fourth, plain}), QStringList({fourth, plain}));  // no Top
  const QString noXml = makeP2Clip(card, QStringLiteral("0012AB"), QByteArray());
  EXPECT_EQ(p2.sortSpannedClipSeries({fourth, noXml, first}), QStringList({fourth, noXml, first}));

  EXPECT_TRUE(p2.fileIsInASpannedSeries(first));
  EXPECT_FALSE(p2.fileIsInASpannedSeries(plain));
  EXPECT_EQ(p2.spanPartnerIdentifierForPath(first), QStringLiteral("SHOT"));
  EXPECT_TRUE(p2.filesArePartOfTheSameSpanSeries(first, last));
  EXPECT_FALSE(p2.filesArePartOfTheSameSpanSeries(first, noXml));
}

TEST(P2Test, GeneratedSpannedClipIsAssembledByTheRegistry) {
  const p2sony::Cards& cards = sharedCards();
  P2SONY_REQUIRE_CARDS(cards);
  const QJsonArray clips = cards.clips(QStringLiteral("p2"));
  const QStringList paths{pathOf(clips.at(3)), pathOf(clips.at(0)), pathOf(clips.at(2))};
  EXPECT_FALSE(HDUtilities::fileCouldBeInASpannedSeries(paths[1]));
  EXPECT_TRUE(HDUtilities::fileCouldBeInASpannedSeries(paths[0]));
  const std::optional<QList<QStringList>> groups = HDUtilities::assembleSourceFilesIntoSpannedGroups(paths);
  ASSERT_TRUE(groups);
  ASSERT_EQ(groups->size(), 1);
  EXPECT_EQ(names(groups->first()), QStringList({"0003AB", "0004AB"}));
  // A clip outside any series makes no group; no paths at all give none.
  EXPECT_EQ(HDUtilities::assembleSourceFilesIntoSpannedGroups({paths[1]}), QList<QStringList>());
  EXPECT_EQ(HDUtilities::assembleSourceFilesIntoSpannedGroups({}), std::nullopt);
}

TEST(P2Test, OrderingUsesTheDigitsOfTheFirstFourCharacters) {
  PanasonicP2Utilities p2;
  const QString v = QStringLiteral("/c/CONTENTS/VIDEO/");
  EXPECT_EQ(names(p2.orderVolumeVideoFiles({v + "0010AB.MXF", v + "0002AB.MXF", v + "0001XY.MXF", v + "0002AA.MXF"})),
            QStringList({"0001XY", "0002AB", "0002AA", "0010AB"}));
}

// ----------------------------------------------------------- card clearing

TEST(P2ReformatTest, CardIsClearedOnlyWhenItIsARemovableP2Card) {
  TempDir dir;
  const p2sony::Cards cards = p2sony::makeCards(dir.path() + QLatin1Char('/') + p2sony::awkwardFolderName());
  P2SONY_REQUIRE_CARDS(cards);
  const QString root = cards.root(QStringLiteral("p2"));
  writeFile(root + QStringLiteral("/._LASTCLIP.TXT"), "resource fork");
  QDir().mkpath(root + QStringLiteral("/EXTRA/deep"));
  writeFile(root + QStringLiteral("/EXTRA/deep/note.txt"), "x");
  TempDir outside;
  writeFile(outside.file(QStringLiteral("keep.MXF")), "precious");
  ASSERT_TRUE(QFile::link(outside.path(), root + QStringLiteral("/CONTENTS/VIDEO/escape")));

  PanasonicP2Utilities p2;
  EXPECT_FALSE(p2.drivePathMatchesVolumeStructure(root));
  EXPECT_FALSE(p2.volumeDriveHasVideoFiles(root));
  EXPECT_FALSE(p2.reformatDrivePath(root));
  EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/CONTENTS/VIDEO/0001AB.MXF")));

  TempDir fake;
  VolumeSource::ScopedEnvironment scope(
      VolumeSource::writeFakeEnvironment(fake.path(), {root, cards.root(QStringLiteral("xdcamex"))}));
  EXPECT_TRUE(p2.drivePathMatchesVolumeStructure(root));
  EXPECT_TRUE(p2.volumeDriveHasVideoFiles(root));
  EXPECT_EQ(HDUtilities::volumeTypeFromDrivePath(root), 1);
  // A removable card of another family is refused.
  EXPECT_FALSE(p2.reformatDrivePath(cards.root(QStringLiteral("xdcamex"))));
  EXPECT_TRUE(QFileInfo::exists(cards.clips(QStringLiteral("xdcamex")).at(0).toObject().value("path").toString()));

  EXPECT_TRUE(HDUtilities::reformatDrive(root));
  QStringList files;
  QStringList folders;
  for (const QString& entry : QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
    (QFileInfo(root + QLatin1Char('/') + entry).isDir() ? folders : files) << entry;
  }
  EXPECT_EQ(files, QStringList{QStringLiteral("LASTCLIP.TXT")});
  EXPECT_EQ(folders, QStringList{QStringLiteral("CONTENTS")});
  EXPECT_EQ(QFileInfo(root + QStringLiteral("/LASTCLIP.TXT")).size(), 0);
  for (const char* folder : {"VIDEO", "AUDIO", "CLIP", "ICON", "PROXY"}) {
    const QString path = root + QStringLiteral("/CONTENTS/") + QLatin1String(folder);
    EXPECT_TRUE(QFileInfo(path).isDir()) << folder;
    EXPECT_TRUE(QDir(path).entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty()) << folder;
  }
  EXPECT_EQ(readFile(outside.file(QStringLiteral("keep.MXF"))), QByteArray("precious"));
  EXPECT_TRUE(p2.drivePathMatchesVolumeStructure(root));
  EXPECT_FALSE(p2.volumeDriveHasVideoFiles(root));
}
