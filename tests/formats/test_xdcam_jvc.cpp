// Sony XDCAM EX / HD and JVC MP4: LTC values, the sidecar look-up, the
// generated cards' answers, orderings, spanning and card clearing.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QThread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>

#include "formats/HDUtilities.h"
#include "formats/JVCMP4Utilities.h"
#include "probe/FFmpegUtilities.h"
#include "probe/MetadataDefinitions.h"
#include "formats/SonyXDCAMExUtilities.h"
#include "formats/SonyXDCAMHDUtilities.h"
#include "platform/VolumeSource.h"
#include "support/TestSupport.h"
#include "support_p2_sony_cards.h"
#include "support/QtPrinters.h"

using p2sony::sharedCards;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// Builds a whole sidecar document around the given LtcChange elements, which land inside
// LtcChangeTable; extra goes just before the closing root tag. The UMID, creation date and rates
// are fixed, so a test that expects 59.94i, 30 or 060A2B34UMID relies on the literals here.
QByteArray sidecar(const QByteArray& ltc, const QByteArray& extra = QByteArray()) {
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<NonRealTimeMeta xmlns="urn:schemas-professionalDisc:nonRealTimeMeta:ver.2.00">
	<TargetMaterial umidRef="060A2B34UMID"/>
	<LtcChangeTable tcFps="30" halfStep="false">)" +
         ltc + R"(
	</LtcChangeTable>
	<CreationDate value="2024-06-14T10:00:00+02:00"/>
	<VideoFormat><VideoFrame videoCodec="MPEG2HD35" captureFps="59.94i" formatFps="59.94i"/></VideoFormat>)" +
         extra + "\n</NonRealTimeMeta>\n";
}

// Makes folder/name.MP4 (empty: the rules read names and sidecars only) and its sidecar.
QString makeClip(const QString& folder, const QString& name, const QByteArray& xml) {
  // Creates the missing parent folders as well, and succeeds when the folder is already there, so
  // a test can call this again for the same clip to replace its sidecar.
  QDir().mkpath(folder);
  const QString clip = folder + QLatin1Char('/') + name + QStringLiteral(".MP4");
  writeFile(clip, "not really a movie");
  // Null and empty mean different things here: a null xml leaves the clip without a sidecar, while
  // an empty but non-null one writes a sidecar of zero bytes. Testing isEmpty() instead would lose
  // the second case.
  if (!xml.isNull()) writeFile(folder + QLatin1Char('/') + name + QStringLiteral("M01.XML"), xml);
  return clip;
}

// Keeps the order of the list, so the results of the ordering methods can be compared by name.
// Only the last suffix is cut: "/c/a.b.MP4" gives "a.b".
QStringList names(const QStringList& paths) {
  QStringList out;
  for (const QString& path : paths) out << QFileInfo(path).completeBaseName();
  return out;
}

// Every entry below a folder, relative, sorted (for before/after comparisons).
QStringList treeOf(const QString& root) {
  QStringList out;
  QDir dir(root);
  // The lambda calls itself for sub-folders, so it needs a named std::function captured by
  // reference; an auto lambda could not refer to itself this way.
  std::function<void(const QString&)> walk = [&](const QString& relative) {
    // Hidden and System are included so that dot files and dangling links count as entries too.
    // Sorting is by name within each folder, and a folder is listed directly before its own
    // contents.
    const QFileInfoList entries = QDir(root + relative).entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& entry : entries) {
      const QString child = relative + QLatin1Char('/') + entry.fileName();
      out << child;
      // A link to a folder is listed but not entered. The clearing tests plant such links, and
      // following one would mix the outside folder into the card's tree.
      if (entry.isDir() && !entry.isSymLink()) walk(child);
    }
  };
  // The empty start path makes every entry begin with a slash, as in "/PRIVATE/JVC".
  walk(QString());
  return out;
}

}  // namespace

// ------------------------------------------------------------ LTC values

TEST(XdcamLtcTest, LtcChangeValuesAreSmpte12mBytesWithTheirFlagsCleared) {
  // An empty timecode means the value must be refused. The drop-frame answer has no such state, so
  // a refused value is expected to answer false.
  struct Case {
    const char* value;
    std::optional<QString> timecode;
    bool dropFrame;
  };
  // The value holds frames, seconds, minutes and hours, in that order, two digits each. "57013716"
  // splits into 57 01 37 16; clearing the top two bits of 0x57 leaves 0x17, the set 0x40 bit makes
  // the last separator a semicolon, and reversing the pairs gives 16:37:01;17. Seconds and minutes
  // lose only their top bit (0xA2 to 22, 0xC7 to 47), hours lose two (0xD3 to 13). The check for
  // decimal digits comes after clearing: 0x3F in the seconds stays 0x3F and is refused.
  const Case cases[] = {
      // Plain BCD values read as the pairs reversed.
      {"11224713", QStringLiteral("13:47:22:11"), false},
      {"00000000", QStringLiteral("00:00:00:00"), false},
      {"29595923", QStringLiteral("23:59:59:29"), false},
      {"00001010", QStringLiteral("10:10:00:00"), false},
      // 29.97 drop-frame cards: the frames byte carries 0x40.
      {"44410200", QStringLiteral("00:02:41;04"), true},
      {"57013716", QStringLiteral("16:37:01;17"), true},
      {"40000011", QStringLiteral("11:00:00;00"), true},
      {"55150601", QStringLiteral("01:06:15;15"), true},
      // Colour-frame flag (0x80) alone, and with drop frame.
      {"A3000000", QStringLiteral("00:00:00:23"), false},
      {"E3000000", QStringLiteral("00:00:00;23"), true},
      // Field flag of the seconds byte, binary group flags of minutes and hours.
      {"11A24713", QStringLiteral("13:47:22:11"), false},
      {"1122C713", QStringLiteral("13:47:22:11"), false},
      {"11224793", QStringLiteral("13:47:22:11"), false},
      {"112247D3", QStringLiteral("13:47:22:11"), false},
      {"e3a2c7d3", QStringLiteral("13:47:22;23"), true},
      // Not eight characters, not hexadecimal, not BCD once cleared.
      {"1122471", std::nullopt, false},
      {"11224713000", std::nullopt, false},
      {"", std::nullopt, false},
      {"1122471G", std::nullopt, false},
      {"11 24713", std::nullopt, false},
      {"1A224713", std::nullopt, false},
      {"113F4713", std::nullopt, false},
  };
  for (const Case& c : cases) {
    // Both functions get the raw string, so each has to deal with wrong lengths and stray
    // characters by itself.
    const QString value = QString::fromLatin1(c.value);
    EXPECT_EQ(SonyXDCAMUtilities::reverseXDCAMTimeCodeString(value), c.timecode) << c.value;
    EXPECT_EQ(SonyXDCAMUtilities::xdcamTimeCodeStringIsDropFrame(value), c.dropFrame) << c.value;
  }
}

TEST(XdcamLtcTest, StartAndEndTimecodesComeFromTheirOwnLtcChange) {
  // The end timecode is read from the second element's own value and is not counted from
  // frameCount: 48023716 gives 16:37:02;08, whereas adding 299 frames to the start would land
  // almost ten seconds later.
  TempDir dir;
  const QString folder = dir.file(QStringLiteral("BPAV/CLPR/123_0001_01"));
  const QString clip = makeClip(folder, QStringLiteral("123_0001_01"),
                                sidecar(R"(<LtcChange frameCount="0" value="57013716" status="increment"/>
		<LtcChange frameCount="299" value="48023716" status="end"/>)"));
  SonyXDCAMExUtilities ex;
  EXPECT_EQ(ex.startTimecodeForVideoFile(clip), QStringLiteral("16:37:01;17"));
  EXPECT_EQ(ex.endTimecodeForVideoFile(clip), QStringLiteral("16:37:02;08"));
  EXPECT_TRUE(ex.videoFileIsDropFrame(clip));
  // The plain question answers with the video rate of the VideoFrame element, the timecode
  // question with tcFps of the LtcChangeTable. Any code that does arithmetic on timecodes needs
  // the second one, as 59.94i is not a count of timecode frames.
  EXPECT_EQ(ex.framerateForVideoFile(clip), QStringLiteral("59.94i"));
  EXPECT_EQ(ex.framerateForVideoFile(clip, FramerateTypeTimecode), QStringLiteral("30"));
  // A type without an answer of its own gets 29.97, the same value that a clip without a sidecar
  // gets.
  EXPECT_EQ(ex.framerateForVideoFile(clip, 7), QStringLiteral("29.97"));

  // Without LtcChange both are the neutral timecode; a bad value as well.
  makeClip(folder, QStringLiteral("123_0001_01"), sidecar(""));
  // The same ex object is asked again after the sidecar was rewritten under the same path, so an
  // answer remembered from the first sidecar would show up here as 16:37:01;17.
  EXPECT_EQ(ex.startTimecodeForVideoFile(clip), QStringLiteral("00:00:00:00"));
  EXPECT_EQ(ex.endTimecodeForVideoFile(clip), QStringLiteral("00:00:00:00"));
  EXPECT_FALSE(ex.videoFileIsDropFrame(clip));
  // Seven digits instead of eight: the value is refused as a whole, and the caller sees the
  // neutral timecode, not a partly read one.
  makeClip(folder, QStringLiteral("123_0001_01"),
           sidecar(R"(<LtcChange frameCount="0" value="5715060" status="increment"/>)"));
  EXPECT_EQ(ex.startTimecodeForVideoFile(clip), QStringLiteral("00:00:00:00"));
}

// --------------------------------------------------------------- sidecar

TEST(XdcamSidecarTest, AKeptSidecarIsReadAgainOnceItChanges) {
  // A sidecar and its folder last changed an hour ago are kept between
  // questions; rewriting the file in place with the same size and the same
  // modification time still shows (its change time moves), so the new
  // content is read.
  TempDir dir;
  const QString folder = dir.file(QStringLiteral("BPAV/CLPR/123_0001_01"));
  const QString clip = makeClip(folder, QStringLiteral("123_0001_01"),
                                sidecar(R"(<LtcChange frameCount="0" value="00000001" status="increment"/>)"));
  const QString xml = folder + QStringLiteral("/123_0001_01M01.XML");
  // One hour is far enough back for the file to count as settled; a sidecar written just now would
  // not exercise the kept copy. The second member is the nanoseconds.
  const timespec anHourAgo{::time(nullptr) - 3600, 0};
  const timespec times[2] = {anHourAgo, anHourAgo};
  // Sets both access and modification time. The change time cannot be set this way: the system
  // moves it to the present on each call, and that is the trace the test depends on. The ASSERT
  // inside the lambda leaves only the lambda, not the test.
  auto age = [&](const QString& path) { ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0); };
  age(xml);
  // The folder has to be aged after its files exist, since creating a file in it sets its
  // modification time to the present.
  age(folder);
  SonyXDCAMExUtilities ex;
  EXPECT_EQ(ex.startTimecodeForVideoFile(clip), QStringLiteral("01:00:00:00"));
  // The repeated question is the one that a kept sidecar can answer, and it must agree with the
  // first reading.
  EXPECT_EQ(ex.startTimecodeForVideoFile(clip), QStringLiteral("01:00:00:00"));
  EXPECT_FALSE(ex.videoFileIsDropFrame(clip));
  // Only two digits differ, so the file size stays the same; 00000023 has 23 in its last pair, the
  // hours, hence 23:00:00:00.
  writeFile(xml, sidecar(R"(<LtcChange frameCount="0" value="00000023" status="increment"/>)"));
  // Puts the modification time back to exactly the earlier value. Without this the newer time
  // alone would reveal the change, and the test would prove nothing about the change time.
  age(xml);
  EXPECT_EQ(ex.startTimecodeForVideoFile(clip), QStringLiteral("23:00:00:00"));
  // The dictionary must show the new content too, so it may not hold on to an older parse than the
  // single-value methods do.
  EXPECT_EQ(ex.xmlDictionaryForFilePath(clip).value(VolStartTimecode).toString(), QStringLiteral("23:00:00:00"));
}

TEST(XdcamSidecarTest, SidecarIsFoundUnderAFolderNameWithADot) {
  // Copied cards often sit in dated folders. Cutting the path at its first
  // "." would end the base inside "2024.06.14 shoot" and match no sidecar,
  // or the first clip's sidecar for every clip of a shared folder.
  TempDir dir;
  // The dots stand in a parent folder, well before the file name, so only code that strips the
  // suffix of the last path component finds the right base.
  const QString card = dir.file(QStringLiteral("media/ana/2024.06.14 shoot/BPAV/CLPR"));
  const QString first = makeClip(card + QStringLiteral("/123_0001_01"), QStringLiteral("123_0001_01"),
                                 sidecar(R"(<LtcChange frameCount="0" value="00000001" status="increment"/>)"));
  const QString second = makeClip(card + QStringLiteral("/123_0002_01"), QStringLiteral("123_0002_01"),
                                  sidecar(R"(<LtcChange frameCount="0" value="00000002" status="increment"/>)"));
  SonyXDCAMExUtilities ex;
  // The sidecar's name is the clip's base name followed by M01.XML, in the clip's own folder.
  EXPECT_EQ(ex.xmlFileForPath(first), card + QStringLiteral("/123_0001_01/123_0001_01M01.XML"));
  EXPECT_EQ(ex.startTimecodeForVideoFile(first), QStringLiteral("01:00:00:00"));
  // Each clip has a different hour, so an answer taken from the other clip's sidecar is visible at
  // once.
  EXPECT_EQ(ex.startTimecodeForVideoFile(second), QStringLiteral("02:00:00:00"));

  // XDCAM HD keeps every clip and sidecar in one Clip folder.
  const QString clipFolder = dir.file(QStringLiteral("disc v1.2/Clip"));
  // Here both clips share one folder whose parent again has a dot in its name, so the folder alone
  // cannot tell the sidecars apart; the whole base name must match.
  QDir().mkpath(clipFolder);
  writeFile(clipFolder + QStringLiteral("/C0001.MXF"), "x");
  writeFile(clipFolder + QStringLiteral("/C0002.MXF"), "x");
  writeFile(clipFolder + QStringLiteral("/C0001M01.XML"),
            sidecar(R"(<LtcChange frameCount="0" value="00000001" status="increment"/>)"));
  writeFile(clipFolder + QStringLiteral("/C0002M01.XML"),
            sidecar(R"(<LtcChange frameCount="0" value="00000002" status="increment"/>)"));
  SonyXDCAMHDUtilities hd;
  // The second clip is asked on purpose: a look-up that settles for the first sidecar in the
  // folder would answer 01:00:00:00.
  EXPECT_EQ(hd.startTimecodeForVideoFile(clipFolder + QStringLiteral("/C0002.MXF")), QStringLiteral("02:00:00:00"));
  EXPECT_EQ(hd.dataFilePathForVideoFile(clipFolder + QStringLiteral("/C0002.MXF")),
            clipFolder + QStringLiteral("/C0002M01.XML"));

  // No sidecar: none and the neutral answers.
  const QString lonely = makeClip(card + QStringLiteral("/123_0003_01"), QStringLiteral("123_0003_01"), QByteArray());
  // The null byte array made makeClip leave the sidecar out, although the folders next to it do
  // have one; the search must not borrow from a neighbour.
  EXPECT_EQ(ex.xmlFileForPath(lonely), std::nullopt);
  EXPECT_TRUE(ex.xmlDictionaryForFilePath(lonely).isEmpty());
  // Without a UMID to read, the identifier falls back to the clip's base name, so it is never
  // empty for a named file.
  EXPECT_EQ(ex.uniqueIdentifierForVideoFile(lonely), QStringLiteral("123_0003_01"));
  EXPECT_EQ(ex.framerateForVideoFile(lonely), QStringLiteral("29.97"));
}

TEST(XdcamSidecarTest, DamagedSidecarsGiveNeutralAnswers) {
  TempDir dir;
  const QString folder = dir.file(QStringLiteral("BPAV/CLPR/123_0001_01"));
  // In turn: an empty file, binary data, a document cut off inside an attribute, and one with an
  // unquoted attribute. The binary entry passes its length because it contains a zero byte, at
  // which the constructor would otherwise stop. The last entry holds a value that would decode
  // well, so the neutral answer shows that a malformed document is not searched for usable pieces.
  const QByteArray damaged[] = {
      QByteArray(),
      QByteArray("\xff\xfe\x00\x01\x02garbage", 12),
      R"(<NonRealTimeMeta><LtcChangeTable tcFps="30"><LtcChange frameCount="0" value="5701)",
      R"(<NonRealTimeMeta><LtcChange frameCount="0" value=57013716 status="increment"/></NonRealTimeMeta>)",
  };
  // One object serves all the rounds, and each round rewrites the same sidecar path, so nothing
  // may carry over from the round before.
  SonyXDCAMExUtilities ex;
  for (const QByteArray& bytes : damaged) {
    // The null entry is turned into an empty, non-null array; passed on as it is, makeClip would
    // write no sidecar and the empty-file case would go untested.
    const QString clip = makeClip(folder, QStringLiteral("123_0001_01"), bytes.isNull() ? QByteArray("") : bytes);
    EXPECT_EQ(ex.startTimecodeForVideoFile(clip), QStringLiteral("00:00:00:00")) << bytes.constData();
    EXPECT_EQ(ex.framerateForVideoFile(clip), QStringLiteral("29.97"));
    EXPECT_FALSE(ex.videoFileIsDropFrame(clip));
    EXPECT_EQ(ex.uniqueIdentifierForVideoFile(clip), QStringLiteral("123_0001_01"));
  }
}

// -------------------------------------------------------- generated cards

// The families that take their poster from the ffmpeg tool: with the
// tool the system has, the still is read in this process, and it is the
// tool's still (its size, its picture within JPEG's error).
TEST(XdcamCardTest, TheStillReadInProcessIsTheDefaultToolsOwn) {
  const p2sony::Cards& cards = sharedCards();
  P2SONY_REQUIRE_CARDS(cards);
  TempDir dir;
  int compared = 0;
  for (const char* family : {"xdcamex", "xdcamhd", "jvcmp4"}) {
    // One clip of each family is enough here, as the comparison concerns the way the still is made
    // and not the card's metadata.
    const QJsonArray clips = cards.card(QString::fromLatin1(family)).value(QStringLiteral("clips")).toArray();
    ASSERT_FALSE(clips.isEmpty()) << family;
    const QString path = clips.at(0).toObject().value(QStringLiteral("path")).toString();
    SCOPED_TRACE(path.toStdString());
    const std::unique_ptr<VolumeUtilities> recogniser = HDUtilities::utilityForFilePath(path);
    ASSERT_TRUE(recogniser->requiresFFmpegToConvert());
    const QString stillPath = FFmpegUtilities().createImageFileForMovie(path, dir.path());
    // QImage reads the whole file at construction, so the still can be deleted afterwards.
    const QImage tools(stillPath);
    ASSERT_FALSE(tools.isNull());
    // Removed before the in-process still is taken, so that a file found in the folder at the end
    // can only come from snapShotOfVideoFile.
    QFile::remove(stillPath);
    const QImage ours = recogniser->snapShotOfVideoFile(path, dir.path()).convertToFormat(QImage::Format_RGB32);
    // This must stop the test on a mismatch, because the loops below use the size of one image to
    // address pixels in both. It also catches a null result, whose size is empty.
    ASSERT_EQ(ours.size(), tools.size());
    const QImage theirs = tools.convertToFormat(QImage::Format_RGB32);
    double difference = 0;
    // Every fourth pixel in both directions is sampled, about one in sixteen, which keeps the loop
    // short and still covers the whole picture.
    for (int y = 0; y < ours.height(); y += 4) {
      for (int x = 0; x < ours.width(); x += 4) {
        const QRgb a = ours.pixel(x, y);
        const QRgb b = theirs.pixel(x, y);
        difference += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
      }
    }
    // Counts the samples the loops took, three channels for each pixel, with the divisions rounded
    // up: a height of 10 visits rows 0, 4 and 8, and (10 + 3) / 4 is 3.
    const double samples = 3.0 * ((ours.height() + 3) / 4) * ((ours.width() + 3) / 4);
    // The bound is a mean error per channel on the scale of 0 to 255. It leaves room for JPEG loss
    // and rounding, but not for a different frame or swapped channels.
    EXPECT_LT(difference / samples, 6.0);
    // No still file is left behind.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    ++compared;
  }
  EXPECT_EQ(compared, 3);
}

TEST(XdcamCardTest, GeneratedClipsAnswerTheirKnownValues) {
  const p2sony::Cards& cards = sharedCards();
  P2SONY_REQUIRE_CARDS(cards);
  // Makes sure the awkward folder name is really in use: its non-ASCII letter, space and dots put
  // path encoding and suffix handling to the test for every clip below.
  ASSERT_TRUE(cards.outdir.contains(QStringLiteral("Cärd 2024.06.14 shoot")));
  for (const char* family : {"xdcamex", "xdcamhd", "jvcmp4"}) {
    const QJsonObject card = cards.card(QString::fromLatin1(family));
    const int type = card.value(QStringLiteral("volumeType")).toInt();
    // The expected values come from the description made along with the cards, so new clips are
    // covered without changing this loop.
    for (const QJsonValue& value : card.value(QStringLiteral("clips")).toArray()) {
      const QJsonObject clip = value.toObject();
      const QString path = clip.value(QStringLiteral("path")).toString();
      SCOPED_TRACE(path.toStdString());
      // The object comes from the registry and not from a fixed class, so the checks also prove
      // that the path leads to the right family.
      const std::unique_ptr<VolumeUtilities> recogniser = HDUtilities::utilityForFilePath(path);
      EXPECT_EQ(recogniser->volumeType(), type);
      EXPECT_EQ(recogniser->volumeTitle(), card.value(QStringLiteral("volumeTitle")).toString());
      EXPECT_TRUE(recogniser->requiresFFmpegToConvert());
      EXPECT_EQ(recogniser->startTimecodeForVideoFile(path), clip.value(QStringLiteral("startTimecode")).toString());
      EXPECT_EQ(recogniser->endTimecodeForVideoFile(path), clip.value(QStringLiteral("endTimecode")).toString());
      EXPECT_EQ(recogniser->videoFileIsDropFrame(path), clip.value(QStringLiteral("dropFrame")).toBool());
      EXPECT_EQ(recogniser->framerateForVideoFile(path), clip.value(QStringLiteral("frameRate")).toString());
      EXPECT_EQ(recogniser->framerateForVideoFile(path, FramerateTypeTimecode),
                clip.value(QStringLiteral("timecodeRate")).toString());
      EXPECT_EQ(recogniser->uniqueIdentifierForVideoFile(path),
                clip.value(QStringLiteral("uniqueIdentifier")).toString());
      EXPECT_EQ(recogniser->dataFilePathForVideoFile(path), clip.value(QStringLiteral("sidecar")).toString());
      // No separate audio files belong to these formats, and the answer for that is an empty
      // optional, not an empty list.
      EXPECT_EQ(recogniser->audioFilesForMoviePath(path), std::nullopt);

      // The dictionary must agree with the single-value methods above, as both describe the same
      // sidecar.
      const QVariantMap dictionary = recogniser->xmlDictionaryForFilePath(path);
      EXPECT_EQ(dictionary.value(VolDisplayName).toString(), QFileInfo(path).fileName());
      EXPECT_EQ(dictionary.value(QStringLiteral("UMID")).toString(),
                clip.value(QStringLiteral("uniqueIdentifier")).toString());
      EXPECT_EQ(dictionary.value(VolStartTimecode).toString(), clip.value(QStringLiteral("startTimecode")).toString());
      EXPECT_EQ(dictionary.value(VolEndTimecode).toString(), clip.value(QStringLiteral("endTimecode")).toString());
      EXPECT_EQ(dictionary.value(VolCreationDate).toString(), QStringLiteral("2024-06-14T10:00:00+02:00"));
      // The codec is only checked for presence, as the card description is not asked for one here.
      EXPECT_FALSE(dictionary.value(VolVideoCodec).toString().isEmpty());
      // Six is the count of the keys read above: display name, UMID, start, end, creation date and
      // codec. A key added to the dictionary has to be counted here as well.
      EXPECT_EQ(dictionary.size(), 6);
    }
  }
}

TEST(XdcamCardTest, ClaimsFollowTheFolderNames) {
  struct Case {
    const char* path;
    int type;
  };
  // The suffix may be in either case, but the folder names must match exactly: "bpav/clpr" and
  // "clip" are refused. 11 stands for a path that none of the three recognisers claims.
  const Case cases[] = {
      {"/media/ana/CARD_A/BPAV/CLPR/123_0001_01/123_0001_01.MP4", 4},
      {"/media/ana/CARD_A/BPAV/CLPR/123_0001_01/123_0001_01.mp4", 4},
      {"/media/ana/CARD_B/PRIVATE/JVC/BPAV/CLPR/JVCA0001_01/JVCA0001_01.MP4", 6},
      // The parent folder must be the one inside CLPR.
      {"/media/ana/CARD_A/BPAV/CLPR/123_0001_01.MP4", 11},
      {"/media/ana/CARD_A/bpav/clpr/123_0001_01/123_0001_01.MP4", 11},
      {"/media/ana/CARD_A/BPAV/CLPR/123_0001_01/123_0001_01M01.XML", 11},
      {"/media/ana/disc/Clip/C0001.MXF", 5},
      {"/media/ana/disc/Clip/C0001.mxf", 5},
      {"/media/ana/disc/clip/C0001.MXF", 11},
      {"/media/ana/disc/Sub/C0001S01.MXF", 11},
  };
  SonyXDCAMExUtilities ex;
  JVCMP4Utilities jvc;
  SonyXDCAMHDUtilities hd;
  for (const Case& c : cases) {
    const QString path = QString::fromUtf8(c.path);
    // The first match wins, so the order matters: asking ex before jvc would turn the third case
    // from 6 into 4.
    const int claimed = jvc.filePathMatchesVolumeStructure(path)  ? 6
                        : ex.filePathMatchesVolumeStructure(path) ? 4
                        : hd.filePathMatchesVolumeStructure(path) ? 5
                                                                  : 11;
    EXPECT_EQ(claimed, c.type) << c.path;
  }
  // A JVC path passes the XDCAM EX test too; the registry answers JVC.
  EXPECT_TRUE(ex.filePathMatchesVolumeStructure(QString::fromUtf8(cases[2].path)));
  // The class SonyXDCAMUtilities by itself claims nothing, not even a path that the EX recogniser
  // accepts.
  EXPECT_EQ(SonyXDCAMUtilities().filePathMatchesVolumeStructure(QString::fromUtf8(cases[0].path)), false);
}

TEST(XdcamCardTest, OrderingsUseTheClipNumbers) {
  SonyXDCAMExUtilities ex;
  const QString clpr = QStringLiteral("/c/BPAV/CLPR/");
  // Builds only a path string; no file is created, so the order can come from the names alone.
  auto exPath = [&](const char* name) { return clpr + name + QLatin1Char('/') + name + QStringLiteral(".MP4"); };
  // The shot number in the middle decides first, then the part number at the end.
  EXPECT_EQ(names(ex.orderVolumeVideoFiles({exPath("123_0002_01"), exPath("123_0001_02"), exPath("123_0001_01")})),
            QStringList({"123_0001_01", "123_0001_02", "123_0002_01"}));
  EXPECT_EQ(names(ex.orderVolumeVideoFiles({exPath("123_0010_01"), exPath("123_0009_01")})),
            QStringList({"123_0009_01", "123_0010_01"}));

  JVCMP4Utilities jvc;
  auto jvcPath = [&](const char* name) {
    return QStringLiteral("/c/PRIVATE/JVC/BPAV/CLPR/") + name + QLatin1Char('/') + name + QStringLiteral(".MP4");
  };
  // The four leading letters do not count: 0001_01 comes before 0001_02 although BBBB sorts after
  // AAAA. A plain sort by name would put AAAA0001_02 first.
  EXPECT_EQ(names(jvc.orderVolumeVideoFiles({jvcPath("ZZZZ0002_01"), jvcPath("AAAA0001_02"), jvcPath("BBBB0001_01")})),
            QStringList({"BBBB0001_01", "AAAA0001_02", "ZZZZ0002_01"}));

  // A name with too few parts: the creation-date order for the whole list.
  TempDir dir;
  // Holds the files in the order they were created, which is deliberately not alphabetical, so a
  // fallback to sorting by name would fail the comparison.
  QStringList created;
  for (const char* name : {"C_9.MP4", "A.MP4", "B_1.MP4"}) {
    created << dir.file(QString::fromLatin1(name));
    writeFile(created.last(), "x");
    // The pause keeps the creation times apart; files made within the same clock step could come
    // out in any order.
    QThread::msleep(20);
  }
  // One unsuitable name changes the rule for the entire list. Mixing the two rules within one list
  // would give no consistent order.
  EXPECT_EQ(ex.orderVolumeVideoFiles({created[1], created[0], created[2]}), created);

  SonyXDCAMHDUtilities hd;
  EXPECT_EQ(names(hd.orderVolumeVideoFiles({"/d/Clip/C0012.MXF", "/d/Clip/C0003.MXF", "/d/Clip/C0010.MXF"})),
            QStringList({"C0003", "C0010", "C0012"}));
}

TEST(XdcamCardTest, SpannedShotsShareTheirIdentifierAndSortByName) {
  SonyXDCAMExUtilities ex;
  JVCMP4Utilities jvc;
  // The identifier is the name without its part number, so 123_0001_01 and 123_0001_02 share it.
  EXPECT_EQ(ex.spanPartnerIdentifierForPath(QStringLiteral("/c/123_0001_02.MP4")), QStringLiteral("123_0001"));
  // With only two parts there is no part number to drop, and therefore no span partner.
  EXPECT_EQ(ex.spanPartnerIdentifierForPath(QStringLiteral("/c/A_1.MP4")), std::nullopt);
  EXPECT_EQ(jvc.spanPartnerIdentifierForPath(QStringLiteral("/c/JVCA0001_02.MP4")), QStringLiteral("JVCA0001"));
  // Without an underscore the whole file name comes back, suffix included, so such a clip shares
  // its identifier only with files of the same name.
  EXPECT_EQ(jvc.spanPartnerIdentifierForPath(QStringLiteral("/c/JVCA0001.MP4")), QStringLiteral("JVCA0001.MP4"));
  // The comparison ignores case: a case-sensitive one would put A_3 before a_1.
  EXPECT_EQ(names(ex.sortSpannedClipSeries({"/c/b_2.MP4", "/c/A_3.MP4", "/c/a_1.MP4"})),
            QStringList({"a_1", "A_3", "b_2"}));
  EXPECT_EQ(ex.sortSpannedClipSeries({"/c/only.MP4"}), QStringList{"/c/only.MP4"});

  const p2sony::Cards& cards = sharedCards();
  P2SONY_REQUIRE_CARDS(cards);
  for (const char* family : {"xdcamex", "jvcmp4"}) {
    const QJsonArray clips = cards.clips(QString::fromLatin1(family));
    QStringList paths;
    for (const QJsonValue& clip : clips) paths << clip.toObject().value(QStringLiteral("path")).toString();
    const std::unique_ptr<VolumeUtilities> recogniser = HDUtilities::utilityForFilePath(paths.first());
    EXPECT_TRUE(recogniser->clipSpanningSupported());
    // On both cards the first two clips are the parts of one shot and the third is a shot of its
    // own; the checks below depend on that order.
    EXPECT_TRUE(recogniser->filesArePartOfTheSameSpanSeries(paths[0], paths[1])) << family;
    EXPECT_FALSE(recogniser->filesArePartOfTheSameSpanSeries(paths[0], paths[2])) << family;
    EXPECT_FALSE(recogniser->filesArePartOfTheSameSpanSeries(paths[0], paths[0] + QStringLiteral(".gone")));
    // Belonging to one volume is the wider relation: it holds across shots as long as the clips
    // lie under the same CLPR folder.
    EXPECT_TRUE(recogniser->filesArePartOfTheSameVolume(paths[0], paths[2]));
    EXPECT_TRUE(recogniser->volumePartnerIdentifierForFilePath(paths[0]).endsWith(QLatin1String("/CLPR")));

    // The registry joins the two parts of the spanned shot, in name order.
    const std::optional<QList<QStringList>> groups =
        HDUtilities::assembleSourceFilesIntoSpannedGroups({paths[1], paths[2], paths[0]});
    // Must end the test when there is no result, since the lines after it read through the
    // optional.
    ASSERT_TRUE(groups) << family;
    ASSERT_EQ(groups->size(), 2);
    // A clip without a partner still gets a group of its own, so no input path is lost.
    EXPECT_EQ(groups->at(0), QStringList({paths[0], paths[1]}));
    EXPECT_EQ(groups->at(1), QStringList{paths[2]});
    EXPECT_TRUE(HDUtilities::fileCouldBeInASpannedSeries(paths[0]));
  }
}

TEST(XdcamCardTest, ProxyIsTheSubFolderFileOfTheSameClip) {
  const p2sony::Cards& cards = sharedCards();
  P2SONY_REQUIRE_CARDS(cards);
  for (const QJsonValue& value : cards.clips(QStringLiteral("xdcamhd"))) {
    const QJsonObject clip = value.toObject();
    EXPECT_EQ(SonyXDCAMHDUtilities::proxyPathForFullResolutionFile(clip.value(QStringLiteral("path")).toString()),
              clip.value(QStringLiteral("proxy")).toString());
  }
  // A clip number with no proxy on the card gives an empty optional instead of a path that leads
  // nowhere.
  EXPECT_EQ(SonyXDCAMHDUtilities::proxyPathForFullResolutionFile(cards.root(QStringLiteral("xdcamhd")) +
                                                                 QStringLiteral("/Clip/C0009.MXF")),
            std::nullopt);
}

TEST(XdcamCardTest, CardDisplayNameIsTheFolderHoldingTheLayout) {
  const p2sony::Cards& cards = sharedCards();
  P2SONY_REQUIRE_CARDS(cards);
  const QString ex = cards.clips(QStringLiteral("xdcamex")).at(0).toObject().value(QStringLiteral("path")).toString();
  // The name is that of the folder directly above BPAV. For the EX card this is the card's root,
  // for the JVC card the JVC folder inside PRIVATE, not the root.
  EXPECT_EQ(HDUtilities::parentFolderPathForVideoFile(ex), QStringLiteral("XDCAMEX"));
  const QString jvc = cards.clips(QStringLiteral("jvcmp4")).at(0).toObject().value(QStringLiteral("path")).toString();
  EXPECT_EQ(HDUtilities::parentFolderPathForVideoFile(jvc), QStringLiteral("JVC"));
}

// ----------------------------------------------------------- card clearing

class XdcamReformatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets freshly made cards because it deletes their contents; the shared cards used
    // by the other tests must stay whole.
    cards_ = p2sony::makeCards(dir_.path() + QLatin1Char('/') + p2sony::awkwardFolderName());
    P2SONY_REQUIRE_CARDS(cards_);
  }
  // The card roots are removable drives while the returned scope lives.
  std::unique_ptr<VolumeSource::ScopedEnvironment> mountAsCards(const QStringList& roots) {
    // The caller has to keep the returned object in a variable. Dropped at once, it would end the
    // fake mount before the next statement, and the clearing would be refused.
    return std::make_unique<VolumeSource::ScopedEnvironment>(
        VolumeSource::writeFakeEnvironment(fake_.path(), roots));
  }
  TempDir dir_;
  // Kept apart from dir_ so that the files of the fake environment never show up in a listing of a
  // card.
  TempDir fake_;
  p2sony::Cards cards_;
};

TEST_F(XdcamReformatTest, ExCardIsEmptiedInPlaceOnlyWhenItIsARemovableCard) {
  const QString root = cards_.root(QStringLiteral("xdcamex"));
  // Taken before the refused attempts, to show that they leave every entry in place and do not
  // stop halfway.
  const QStringList before = treeOf(root);
  SonyXDCAMExUtilities ex;
  // Not a mounted card: nothing happens.
  EXPECT_FALSE(ex.drivePathMatchesVolumeStructure(root));
  // The folder has the right layout, but that is not enough: the root must also be a removable
  // drive. This guards an ordinary copy of a card on a disk.
  EXPECT_FALSE(ex.reformatDrivePath(root));
  EXPECT_FALSE(HDUtilities::reformatDrive(root));
  EXPECT_EQ(treeOf(root), before);

  // A link inside the card to a folder outside it must not lead the clearing out.
  TempDir outside;
  writeFile(outside.file(QStringLiteral("keep.MP4")), "precious");
  // Creates a symbolic link named escape that points to the outside folder. It is added after the
  // tree comparison, which it would otherwise upset.
  ASSERT_TRUE(QFile::link(outside.path(), root + QStringLiteral("/BPAV/CLPR/123_0001_01/escape")));

  // Both cards are mounted so that the type look-up has to tell them apart, and so that the last
  // check can show that clearing one leaves the other alone.
  const auto scope = mountAsCards({root, cards_.root(QStringLiteral("jvcmp4"))});
  EXPECT_TRUE(ex.drivePathMatchesVolumeStructure(root));
  EXPECT_TRUE(ex.volumeDriveHasVideoFiles(root));
  EXPECT_EQ(HDUtilities::volumeTypeFromDrivePath(root), 4);
  EXPECT_EQ(HDUtilities::volumeTypeFromDrivePath(cards_.root(QStringLiteral("jvcmp4"))), 6);
  // Goes through the registry this time, which has to pick the EX clearing by the card's type.
  EXPECT_TRUE(HDUtilities::reformatDrive(root));

  EXPECT_EQ(QDir(root + QStringLiteral("/BPAV/CLPR")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList());
  EXPECT_EQ(QDir(root + QStringLiteral("/BPAV/TAKR")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList());
  EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/BPAV/MEDIAPRO.BAK")));
  // The cue-up list is reset and not deleted: its history element stays, while the clip entries
  // are gone.
  const QByteArray cueUp = readFile(root + QStringLiteral("/BPAV/CUEUP.XML"));
  EXPECT_TRUE(cueUp.contains("<history")) << cueUp.constData();
  EXPECT_FALSE(cueUp.contains("clipName"));
  // The same holds for the media profile: the card's properties are kept and the list of contents
  // is dropped, so the catalogue no longer names clips that do not exist.
  const QByteArray mediaProfile = readFile(root + QStringLiteral("/BPAV/MEDIAPRO.XML"));
  EXPECT_FALSE(mediaProfile.contains("Contents"));
  EXPECT_TRUE(mediaProfile.contains("<Properties>"));
  // Shows that the clearing removed the link itself and did not delete through it.
  EXPECT_EQ(readFile(outside.file(QStringLiteral("keep.MP4"))), QByteArray("precious"));
  // Still a card, now without clips.
  EXPECT_TRUE(ex.drivePathMatchesVolumeStructure(root));
  // An emptied card is still recognised by its folders, so the layout test and the test for clips
  // have to stay separate questions.
  EXPECT_FALSE(ex.volumeDriveHasVideoFiles(root));
  // The other card was not touched.
  EXPECT_TRUE(JVCMP4Utilities().volumeDriveHasVideoFiles(cards_.root(QStringLiteral("jvcmp4"))));
}

TEST_F(XdcamReformatTest, JvcCardKeepsItsSkeletonAndCatalogues) {
  const QString root = cards_.root(QStringLiteral("jvcmp4"));
  TempDir outside;
  writeFile(outside.file(QStringLiteral("keep.MP4")), "precious");
  // Here the link lies directly in CLPR instead of in a clip's folder, so the top level of the
  // clearing has to handle links too.
  ASSERT_TRUE(QFile::link(outside.path(), root + QStringLiteral("/PRIVATE/JVC/BPAV/CLPR/escape")));
  JVCMP4Utilities jvc;
  EXPECT_FALSE(jvc.reformatDrivePath(root));
  // Without this check, the missing DCIM in the final tree would prove nothing, as the folder
  // might never have been there.
  ASSERT_TRUE(QFileInfo::exists(root + QStringLiteral("/DCIM")));

  const auto scope = mountAsCards({root});
  // An XDCAM EX clearing refuses a JVC card and a P2 card test fails too.
  EXPECT_FALSE(SonyXDCAMExUtilities().reformatDrivePath(root));
  EXPECT_TRUE(jvc.reformatDrivePath(root));
  // The complete tree is compared, so any leftover fails: DCIM and the link are gone, CLPR and
  // TAKR remain as empty folders, and the two catalogues stay. The order follows treeOf, each
  // folder before its contents and names sorted within it.
  EXPECT_EQ(treeOf(root), QStringList({"/PRIVATE", "/PRIVATE/JVC", "/PRIVATE/JVC/BPAV", "/PRIVATE/JVC/BPAV/CLPR",
                                       "/PRIVATE/JVC/BPAV/CUEUP.XML", "/PRIVATE/JVC/BPAV/MEDIAPRO.XML",
                                       "/PRIVATE/JVC/BPAV/TAKR"}));
  // The listing shows only that the catalogues exist; these reads show that they no longer mention
  // clips.
  EXPECT_FALSE(readFile(root + QStringLiteral("/PRIVATE/JVC/BPAV/CUEUP.XML")).contains("clipName"));
  EXPECT_FALSE(readFile(root + QStringLiteral("/PRIVATE/JVC/BPAV/MEDIAPRO.XML")).contains("Contents"));
  EXPECT_EQ(readFile(outside.file(QStringLiteral("keep.MP4"))), QByteArray("precious"));
}
