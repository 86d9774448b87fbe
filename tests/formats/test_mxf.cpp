// MXF header reading: the key table, the local-tag search on annotated bytes
// (including every bad-input case), the SMPTE drop-frame labelling of the
// start timecode, and the generated MXF clips against ffprobe.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include "formats/CanonXFUtilities.h"
#include "formats/HDUtilities.h"
#include "formats/MXFKeyDirectory.h"
#include "formats/MXFUtilities.h"
#include "timecode/SmpteTimecode.h"
#include "probe/MetadataDefinitions.h"
#include "support/TestSupport.h"
#include "support/QtPrinters.h"
#include "support_cards_other.h"
#include "timecode/TimecodeUtilities.h"

namespace {

// Two hex digits make one byte, so sixteen digits give an eight-byte value. QByteArray::fromHex
// skips characters that are not hex digits, so a mistyped digit shortens the bytes without any
// error.
QByteArray hex(const char* text) { return QByteArray::fromHex(QByteArray(text)); }

// A header partition as the reader sees it: the partition pack key, some
// filler, then the local sets' items, each tag + length + value.
struct HeaderItems {
  // Numbers are big-endian: 0x0708 is 7 * 256 + 8 = 1800. The widths of these defaults matter as
  // much as their values, because the search compares the stored length with the one in the key
  // table; a start count in four bytes instead of eight would not be found.
  QByteArray startFrames = hex("0000000000000708");  // 15 01: 1800 frames
  QByteArray roundedBase = hex("001e");              // 15 02: 30
  QByteArray dropFlag = hex("01");                   // 15 03: drop frame
  QByteArray company = hex("0053006f006e0079");      // 3C 01: "Sony", four UTF-16 characters
  QByteArray product = hex("0046005800330030");      // 3C 02: "FX30"
  QByteArray version = hex("0031002e0030002e");      // 3C 04: "1.0."
  QByteArray umid = hex("060a2b340101010501010d43130000000102030405060708090a0b0c0d0e0f10");  // 44 01
  // Two 32-bit numbers side by side: 0x00007530 is 30000 and 0x000003e9 is 1001.
  QByteArray editRate = hex("00007530000003e9");     // 3F 0B: 30000/1001
  QByteArray duration = hex("0000000000000708");     // 02 02: 1800 edit units
  // When false, zeros take the place of the partition key while the items stay, which separates
  // the test for a header from the search for values.
  bool withHeaderKey = true;
};

// Encodes one item as a two-byte tag, a two-byte big-endian length and the value: a 32-byte UMID
// under 4401 becomes 44 01 00 20 and then its bytes. The length field holds at most 65535.
QByteArray item(const char* tag, const QByteArray& value) {
  // A null value drops the whole item, tag included, and that is how a test leaves an item out. A
  // value that is empty but not null would still write its tag, with length zero.
  if (value.isNull()) return {};
  QByteArray bytes = hex(tag);
  bytes.append(char(value.size() >> 8)).append(char(value.size() & 0xff));
  return bytes + value;
}

// With the key in place the prologue is 12 + 4 + 64 = 80 bytes, so the 1501 item starts at offset
// 80. The search test relies on that number, and any change to the filler moves it.
QByteArray headerBytes(const HeaderItems& items) {
  QByteArray bytes = items.withHeaderKey ? hex("060e2b34020501010d010201") : hex("00000000000000000000000000");
  bytes += hex("01020400") + QByteArray(64, '\0');
  bytes += item("1501", items.startFrames) + item("1502", items.roundedBase) + item("1503", items.dropFlag);
  bytes += item("3c01", items.company) + item("3c02", items.product) + item("3c04", items.version);
  bytes += item("4401", items.umid) + item("3f0b", items.editRate) + item("0202", items.duration);
  // The trailing zeros keep the last item away from the end of the buffer, so a full header never
  // tests the boundary; the truncation test does that by cutting.
  return bytes + QByteArray(32, '\0');
}

MXFKey key(uint32_t attribute) { return MXFKeyDirectory::keyForAttribute(attribute); }

TEST(MXFKeyDirectory, TableRows) {
  // One expected row of the key table. The local key and the length are written as hex digits, so
  // "0020" stands for 32 bytes, not 20.
  struct Row {
    uint32_t attribute;
    const char* description;
    const char* localKey;
    const char* length;
  };
  for (const Row& row : {Row{1, "Rounded Framerate", "1502", "0002"}, Row{2, "Start Timecode", "1501", "0008"},
                         Row{3, "Drop Frame", "1503", "0001"}, Row{4, "SMPTE Prefix", "", ""},
                         Row{5, "MXF Header", "", ""}, Row{6, "Manufacturer", "3c01", "0008"},
                         Row{9, "Modification Date", "4404", ""}, Row{10, "UMID Number", "4401", "0020"},
                         Row{11, "Edit Units", "3f0b", "0008"}, Row{13, "Device Id", "3c05", "0010"},
                         Row{15, "Duration", "0202", "0008"}}) {
    const MXFKey k = key(row.attribute);
    EXPECT_EQ(k.keyDescription(), QString::fromLatin1(row.description)) << row.attribute;
    EXPECT_EQ(k.localKey(), hex(row.localKey)) << row.attribute;
    EXPECT_EQ(k.hexLocalKeyLength(), hex(row.length)) << row.attribute;
    EXPECT_EQ(k.keyIndentifier(), row.attribute);
    EXPECT_TRUE(k.globalKey().startsWith(hex("060e2b34")));
  }
  EXPECT_EQ(key(5).globalKey(), hex("060e2b34020501010d0102"));
  // An attribute outside the table gives an empty key with identifier 0, the same identifier a
  // default-constructed key has, so 0 must not be given to a real row.
  const MXFKey unknown = key(99);
  EXPECT_TRUE(unknown.globalKey().isEmpty());
  EXPECT_TRUE(unknown.keyDescription().isEmpty());
  EXPECT_EQ(unknown.keyIndentifier(), 0u);
  EXPECT_EQ(MXFKey().keyIndentifier(), 0u);
}

TEST(MXFKeyDirectory, GroupsInTheirOrderAndKeysEqualByGlobalKey) {
  // Reduces a group to its identifiers, since key equality looks at the global key alone. The list
  // comparison then checks order as well as membership: the hex group puts the UMID (10) before
  // the text keys 6, 7 and 8, and the group of all values is the hex group followed by the non-hex
  // one.
  const auto attributes = [](const QList<MXFKey>& keys) {
    QList<uint32_t> list;
    for (const MXFKey& k : keys) list.append(k.keyIndentifier());
    return list;
  };
  EXPECT_EQ(attributes(MXFKeyDirectory::booleanKeys()), (QList<uint32_t>{3}));
  EXPECT_EQ(attributes(MXFKeyDirectory::keysWithAsciiHex()), (QList<uint32_t>{6, 7, 8}));
  EXPECT_EQ(attributes(MXFKeyDirectory::keysWithHexValues()), (QList<uint32_t>{10, 6, 7, 8}));
  EXPECT_EQ(attributes(MXFKeyDirectory::keysWithNonHexValues()), (QList<uint32_t>{1, 3}));
  EXPECT_EQ(attributes(MXFKeyDirectory::keysWithValues()), (QList<uint32_t>{10, 6, 7, 8, 1, 3}));
  // Changing the description and the local key leaves the key equal to the original.
  // QList::contains uses the same equality, so the altered copy is still recognised as a boolean
  // key, while key 1, with another global key, is not.
  MXFKey renamed = key(3);
  renamed.setKeyDescription(QStringLiteral("other"));
  renamed.setLocalKey(hex("ffff"));
  EXPECT_EQ(renamed, key(3));
  EXPECT_TRUE(MXFKeyDirectory::booleanKeys().contains(renamed));
  EXPECT_FALSE(MXFKeyDirectory::booleanKeys().contains(key(1)));
}

// The last argument picks the form of the answer: true reads the bytes as one number and gives it
// in decimal (0x1e becomes "30"), false gives them as lower-case hex digits, two per byte, so the
// 32-byte UMID comes back as 64 characters.
TEST(MXFValueSearch, ValuesOfAnnotatedHeader) {
  const QByteArray bytes = headerBytes(HeaderItems());
  EXPECT_EQ(MXFUtilities::valueForKey(key(2), QByteArrayView(bytes), true), QStringLiteral("1800"));
  EXPECT_EQ(MXFUtilities::valueForKey(key(1), QByteArrayView(bytes), true), QStringLiteral("30"));
  EXPECT_EQ(MXFUtilities::valueForKey(key(3), QByteArrayView(bytes), true), QStringLiteral("1"));
  EXPECT_EQ(MXFUtilities::valueForKey(key(11), QByteArrayView(bytes), false), QStringLiteral("00007530000003e9"));
  EXPECT_EQ(MXFUtilities::valueForKey(key(10), QByteArrayView(bytes), false)->size(), 64);
  EXPECT_EQ(MXFUtilities::valueForKey(key(6), QByteArrayView(bytes), false), QStringLiteral("0053006f006e0079"));
  EXPECT_FALSE(MXFUtilities::valueForKey(key(12), QByteArrayView(bytes), true));  // no 3D 09 item
  EXPECT_FALSE(MXFUtilities::valueForKey(key(4), QByteArrayView(bytes), true));   // no local key: nothing to find
  // Offset 80 is the 12-byte key, the four bytes after it and the 64 bytes of filler. A pattern
  // that does not occur answers -1, not 0, which is a valid location.
  EXPECT_EQ(MXFUtilities::byteSequenceLocation(hex("1501"), bytes), 80);
  EXPECT_EQ(MXFUtilities::byteSequenceLocation(hex("abcdef"), bytes), -1);
}

TEST(MXFValueSearch, ItemStoredWithAnotherLengthIsNotFound) {
  HeaderItems items;
  // The explicit size is needed because the text starts with a zero byte, where a constructor
  // without a size would stop. Twelve bytes make the length field 000c, while the table asks for
  // 0008 under 3c01.
  items.company = QByteArray("\0F\0F\0m\0p\0e\0g", 12);  // 3C 01 00 0C
  const QByteArray bytes = headerBytes(items);
  EXPECT_FALSE(MXFUtilities::valueForKey(key(6), QByteArrayView(bytes), false));
  // The item after the mismatched one is still found, so one item of unexpected length does not
  // end the search for the others.
  EXPECT_TRUE(MXFUtilities::valueForKey(key(7), QByteArrayView(bytes), false));
}

TEST(MXFValueSearch, EveryTruncationStaysInsideTheBytes) {
  // Each prefix of a header: a value is either whole or none, never read
  // past the end (the sanitizer build checks the "never").
  const QByteArray bytes = headerBytes(HeaderItems());
  const QList<MXFKey> keys = {key(1), key(2), key(3), key(6), key(7), key(8), key(10), key(11), key(15), key(9)};
  // Runs from no bytes at all up to the complete header, both ends included, so cuts fall inside
  // tags, inside length fields and inside values. The 1501 item fills offsets 80 to 91: a cut at
  // 91 bytes lacks its last value byte, and a cut at 92 has it whole.
  for (qsizetype size = 0; size <= bytes.size(); ++size) {
    // The cut is a copy with its own allocation. A view into the full header would let a read past
    // the cut land on valid bytes, where a sanitizer could not notice it.
    const QByteArray cut = bytes.left(size);
    for (const MXFKey& k : keys) {
      const std::optional<QString> whole = MXFUtilities::valueForKey(k, QByteArrayView(bytes), false);
      const std::optional<QString> value = MXFUtilities::valueForKey(k, QByteArrayView(cut), false);
      // Finding nothing in a cut is accepted at any size. A value that is found must equal the one
      // from the full header, and as optionals are compared, a value found in a cut but absent
      // from the whole fails too.
      if (value) {
        EXPECT_EQ(value, whole) << size;
      }
    }
    // Eleven bytes decide whether this is a header, one fewer than the twelve-byte key written by
    // headerBytes, so a prefix of 11 already passes and one of 10 does not.
    EXPECT_EQ(MXFUtilities::bytesBeginWithMXFHeader(cut), size >= 11);
  }
  // A tag whose length runs past the buffer: the item at the very end, its
  // value cut after three of eight bytes.
  const QByteArray runsPast = hex("060e2b34020501010d0102") + hex("15010008") + hex("000000");
  EXPECT_FALSE(MXFUtilities::valueForKey(key(2), QByteArrayView(runsPast), true));
  // A tag with no length field after it, and then no bytes at all: both must answer nothing.
  EXPECT_FALSE(MXFUtilities::valueForKey(key(2), QByteArrayView(hex("1501")), true));
  EXPECT_FALSE(MXFUtilities::valueForKey(key(2), QByteArrayView(), true));
}

TEST(MXFValueSearch, HexValuesFollowingKeyStopAtTheNextSMPTEKey) {
  // The pattern sits at offset 2, followed by 20 payload bytes and the next key prefix. The 1100
  // zeros are there to satisfy the window: 20 + 4 + 1100 = 1124 bytes follow the pattern, more
  // than the 1024 required.
  QByteArray data = hex("aaaa") + hex("1234") + QByteArray(20, '\x11') + hex("060e2b34") + QByteArray(1100, '\0');
  // A location of -1 makes the function look for the pattern itself; a location of 2 hands it over
  // as already known. Both must return the same bytes, without the pattern and without the key
  // that ends them.
  EXPECT_EQ(MXFUtilities::hexValuesFollowingKey(hex("1234"), data, -1), QByteArray(20, '\x11'));
  EXPECT_EQ(MXFUtilities::hexValuesFollowingKey(hex("1234"), data, 2), QByteArray(20, '\x11'));
  EXPECT_FALSE(MXFUtilities::hexValuesFollowingKey(hex("9999"), data, -1));
  // The next key more than 128 bytes on: none.
  QByteArray far = hex("1234") + QByteArray(200, '\x11') + hex("060e2b34") + QByteArray(1100, '\0');
  // Here 200 + 4 + 1100 bytes follow the pattern, so the 1024-byte window is met and the refusal
  // comes from the distance to the next key alone.
  EXPECT_FALSE(MXFUtilities::hexValuesFollowingKey(hex("1234"), far, -1));
  // Fewer than 1024 bytes after the pattern: the window would run past the end.
  EXPECT_FALSE(MXFUtilities::hexValuesFollowingKey(hex("1234"), hex("1234") + hex("060e2b34"), -1));
  // A location equal to the size lies just past the last byte, and an empty view has no valid
  // location at all; both must be refused before any byte is read.
  EXPECT_FALSE(MXFUtilities::hexValuesFollowingKey(hex("1234"), data, data.size()));
  EXPECT_FALSE(MXFUtilities::hexValuesFollowingKey(hex("1234"), QByteArrayView(), 0));
}

// Drop-frame counting skips labels, not frames: two per minute at base 30 and four at base 60,
// except in minutes divisible by ten. Ten minutes at base 30 therefore hold 18000 - 9 * 2 = 17982
// frames. For 02:08:15;28, 7695 seconds * 30 + 28 = 230878 labels, less 116 dropping minutes * 2 =
// 232, gives frame 230646. Drop-frame labels put a semicolon before the frames, the others a
// colon.
TEST(MXFStartTimecode, SMPTECountingOfFrameCounts) {
  struct Case {
    int64_t frames;
    int base;
    bool drop;
    const char* timecode;
  };
  for (const Case& c : {Case{0, 30, true, "00:00:00;00"}, Case{1799, 30, true, "00:00:59;29"},
                        Case{1800, 30, true, "00:01:00;02"}, Case{3597, 30, true, "00:01:59;29"},
                        Case{3598, 30, true, "00:02:00;02"}, Case{17981, 30, true, "00:09:59;29"},
                        Case{17982, 30, true, "00:10:00;00"}, Case{107892, 30, true, "01:00:00;00"},
                        Case{230646, 30, true, "02:08:15;28"}, Case{3599, 60, true, "00:00:59;59"},
                        Case{3600, 60, true, "00:01:00;04"}, Case{35964, 60, true, "00:10:00;00"},
                        Case{461274, 60, true, "02:08:15;38"}, Case{90000, 25, false, "01:00:00:00"},
                        Case{1800, 30, false, "00:01:00:00"}, Case{89356, 24, false, "01:02:03:04"}}) {
    EXPECT_EQ(SmpteTimecode::labelForFrameNumber(c.frames, c.base, c.drop), QString::fromLatin1(c.timecode))
        << c.frames << " at " << c.base;
  }
  // A base of zero cannot divide a count into seconds, so there is no label rather than a zero
  // one.
  EXPECT_FALSE(SmpteTimecode::labelForFrameNumber(10, 0, false));
  // The header never holds a negative start; the count rolls back over midnight.
  EXPECT_EQ(SmpteTimecode::labelForFrameNumber(-1, 30, true), QStringLiteral("23:59:59;29"));
}

// GoogleTest builds a new fixture object for each test, so each has its own folder, and file names
// may repeat between tests without meeting.
class MXFFiles : public ::testing::Test {
 protected:
  QString write(const QString& name, const QByteArray& bytes) {
    const QString path = dir_.file(name);
    // EXPECT rather than ASSERT, because GoogleTest's fatal assertions return without a value and
    // this function has to return the path. After a failed write the test goes on with a path that
    // may not exist.
    EXPECT_TRUE(testsupport::writeFile(path, bytes));
    return path;
  }
  testsupport::TempDir dir_;
};

// The content decides and the name counts for nothing: a .bin file and one without an extension
// pass with the right bytes, while files named .mxf fail without them. A missing file and a folder
// answer false like any other mismatch.
TEST_F(MXFFiles, HeaderTestReadsTheFirstElevenBytesOfAnyName) {
  MXFUtilities mxf;
  EXPECT_TRUE(mxf.filePathMatchesVolumeStructure(write(QStringLiteral("clip.bin"), headerBytes(HeaderItems()))));
  EXPECT_TRUE(mxf.filePathMatchesVolumeStructure(write(QStringLiteral("eleven"), hex("060e2b34020501010d0102"))));
  HeaderItems runIn;
  // The items are all present here, so the missing key at the start is the sole reason for the
  // refusal.
  runIn.withHeaderKey = false;
  EXPECT_FALSE(mxf.filePathMatchesVolumeStructure(write(QStringLiteral("runin.mxf"), headerBytes(runIn))));
  EXPECT_FALSE(mxf.filePathMatchesVolumeStructure(write(QStringLiteral("ten.mxf"), hex("060e2b34020501010d01"))));
  EXPECT_FALSE(mxf.filePathMatchesVolumeStructure(write(QStringLiteral("empty.mxf"), QByteArray())));
  EXPECT_FALSE(mxf.filePathMatchesVolumeStructure(dir_.file(QStringLiteral("missing.mxf"))));
  EXPECT_FALSE(mxf.filePathMatchesVolumeStructure(dir_.path()));
}

TEST_F(MXFFiles, ClipValuesAndDictionaryOfAnAnnotatedHeader) {
  const QString path = write(QStringLiteral("A001.mxf"), headerBytes(HeaderItems()));
  MXFUtilities mxf;
  // SMPTE counting (see the drop-frame test below): 1800 frames at 30 drop.
  EXPECT_EQ(mxf.startTimecodeForVideoFile(path), QStringLiteral("00:01:00;02"));
  // The index edit rate 30000/1001, not the timecode's rounded base.
  EXPECT_EQ(mxf.framerateForVideoFile(path), QStringLiteral("29.97"));
  EXPECT_TRUE(mxf.videoFileIsDropFrame(path));
  EXPECT_EQ(mxf.uniqueIdentifierForVideoFile(path).size(), 64);
  EXPECT_EQ(mxf.durationInEditUnitsForVideoFile(path), 1800);
  // The method named for the denominator returns the first half of the stored edit rate, 30000,
  // and the one named for the numerator the second, 1001. Callers must go by these values, not by
  // the usual order of a fraction.
  EXPECT_EQ(mxf.editUnitDenominatorForVideoFile(path), 30000);
  EXPECT_EQ(mxf.editUnitNumeratorForVideoFile(path), 1001);

  const QVariantMap dictionary = mxf.xmlDictionaryForFilePath(path);
  EXPECT_EQ(dictionary.value(VolStartTimecode).toString(), QStringLiteral("00:01:00;02"));
  // Table descriptions serve as dictionary keys, so renaming a row in the key table renames its
  // entry here. The text values are decoded from two-byte characters, unlike valueForKey, which
  // returns the same bytes as hex digits.
  EXPECT_EQ(dictionary.value(QStringLiteral("Manufacturer")).toString(), QStringLiteral("Sony"));
  EXPECT_EQ(dictionary.value(QStringLiteral("Product")).toString(), QStringLiteral("FX30"));
  EXPECT_EQ(dictionary.value(QStringLiteral("Version")).toString(), QStringLiteral("1.0."));
  EXPECT_EQ(dictionary.value(QStringLiteral("Rounded Framerate")).toString(), QStringLiteral("30"));
  EXPECT_EQ(dictionary.value(QStringLiteral("Drop Frame")).toString(), QStringLiteral("Yes"));
  EXPECT_EQ(dictionary.value(QStringLiteral("UMID Number")).toString(),
            QStringLiteral("060a2b340101010501010d43130000000102030405060708090a0b0c0d0e0f10"));
  // 1800 edit units * 1001 / 30000 = 60.06 seconds, shown as one minute and 0.06 seconds. The
  // seconds are not padded to two digits.
  EXPECT_EQ(dictionary.value(VolDuration).toString(), QStringLiteral("00:01:0.06"));
  EXPECT_EQ(dictionary.value(VolEditRate).toString(), QStringLiteral("30000 / 1001"));
  EXPECT_EQ(dictionary.value(VolFrameCount).toString(), QStringLiteral("1800"));
  EXPECT_EQ(dictionary.value(VolDisplayName).toString(), QStringLiteral("A001.mxf"));
  // The entries checked above number eleven, so this fails when an entry is added that no line
  // here covers.
  EXPECT_EQ(dictionary.size(), 11);
}

TEST_F(MXFFiles, MissingItemsGiveTheNeutralAnswers) {
  HeaderItems items;
  // Null, not empty, so that item() leaves the tag out altogether.
  items.dropFlag = QByteArray();  // no 15 03 item
  items.company = QByteArray("\0F\0F\0m\0p\0e\0g", 12);
  items.umid = QByteArray();
  items.editRate = QByteArray();
  const QString path = write(QStringLiteral("sparse.mxf"), headerBytes(items));
  MXFUtilities mxf;
  // The count and the rounded base are still in this header, yet the start is the neutral one: an
  // incomplete set of items must not produce a label that looks real.
  EXPECT_EQ(mxf.startTimecodeForVideoFile(path), QStringLiteral("00:00:00:00"));
  EXPECT_FALSE(mxf.videoFileIsDropFrame(path));
  EXPECT_EQ(mxf.uniqueIdentifierForVideoFile(path), QStringLiteral("N/A"));
  EXPECT_EQ(mxf.editUnitDenominatorForVideoFile(path), 0);
  const QVariantMap dictionary = mxf.xmlDictionaryForFilePath(path);
  EXPECT_EQ(dictionary.value(QStringLiteral("Manufacturer")).toString(), QStringLiteral("N/A"));
  EXPECT_EQ(dictionary.value(QStringLiteral("UMID Number")).toString(), QStringLiteral("N/A"));
  EXPECT_EQ(dictionary.value(QStringLiteral("Drop Frame")).toString(), QStringLiteral("No"));
  EXPECT_EQ(dictionary.value(VolDuration).toString(), QStringLiteral("N/A"));  // no edit rate
  EXPECT_EQ(dictionary.value(VolEditRate).toString(), QStringLiteral("0 / 0"));

  // A file that is not MXF answers neutral values, and so does no file.
  const QString text = write(QStringLiteral("notes.mxf"), QByteArray("plain text"));
  // Three kinds of unusable input share one set of answers: bytes that are not a header, no file,
  // and an empty file. The neutral frame rate is 29.97 rather than zero, so a caller cannot tell
  // from the rate alone that nothing was read.
  for (const QString& p : {text, dir_.file(QStringLiteral("missing.mxf")), write(QStringLiteral("zero.mxf"), {})}) {
    EXPECT_EQ(mxf.startTimecodeForVideoFile(p), QStringLiteral("00:00:00:00"));
    EXPECT_EQ(mxf.framerateForVideoFile(p), QStringLiteral("29.97"));
    EXPECT_EQ(mxf.durationInEditUnitsForVideoFile(p), 0);
  }
  // The dictionary is filled even for a missing file, so an entry being present does not show that
  // the file could be read.
  EXPECT_EQ(mxf.xmlDictionaryForFilePath(dir_.file(QStringLiteral("missing.mxf"))).value(VolStartTimecode),
            QStringLiteral("00:00:00:00"));
}

TEST_F(MXFFiles, ValuesAreSearchedInTheFirstAndLastMegabyteOnly) {
  // Drops the first eleven bytes because each file below writes the header key itself, ahead of
  // the padding.
  const QByteArray items = headerBytes(HeaderItems()).mid(11);
  // This local hides the key() helper for the rest of the test, which is why the last check calls
  // the key directory directly.
  const QByteArray key = hex("060e2b34020501010d0102");
  // Items in the footer: found in the tail window.
  const QString tail = write(QStringLiteral("tail.mxf"), key + QByteArray(1500000, '\0') + items);
  // Items in the middle of a 3 MB file: in neither window.
  const QString middle =
      write(QStringLiteral("middle.mxf"), key + QByteArray(1500000, '\0') + items + QByteArray(1500000, '\0'));
  MXFUtilities mxf;
  // In the tail file the items start at offset 1,500,011 of about 1,500,231 bytes, well inside the
  // last 1,000,000. In the middle file the same offset lies after the head window ends at
  // 1,000,000 and before the tail window starts at about 2,000,231.
  EXPECT_EQ(mxf.startTimecodeForVideoFile(tail), QStringLiteral("00:01:00;02"));
  EXPECT_EQ(mxf.startTimecodeForVideoFile(middle), QStringLiteral("00:00:00:00"));
  // An item that straddles the end of the head window is not read across it.
  const QString straddle = write(QStringLiteral("straddle.mxf"),
                                 key + QByteArray(1000000 - 11 - 6, '\0') + hex("15010008") + hex("0000000000000708") +
                                     QByteArray(1200000, '\0'));
  // The tag starts at offset 999,994, so the head window holds the tag, the length and two of the
  // eight value bytes. The file is 2,200,006 bytes long, so the tail window starts at 1,200,006
  // and misses the item as well.
  EXPECT_FALSE(MXFUtilities::valueForKey(MXFKeyDirectory::keyForAttribute(2), straddle, true));
}

#ifdef __linux__
// Bytes this process has read from files so far (the kernel's count).
qint64 bytesReadByProcess() {
  QFile io(QStringLiteral("/proc/self/io"));
  if (!io.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : io.readAll().split('\n')) {
    // The kernel counts bytes handed over by read calls, also when they come from the page cache,
    // so a file that was just written still counts in full. The number covers the whole process,
    // so reads on other threads would add to it.
    if (line.startsWith("rchar:")) return line.mid(6).trimmed().toLongLong();
  }
  return -1;
}

TEST_F(MXFFiles, DictionaryReadsEachWindowOnce) {
  const QByteArray items = headerBytes(HeaderItems()).mid(11);
  // The items lie between the two windows, so no value is found in the head and each search has
  // reason to go on to the tail. That is the case where reading per value would cost the most.
  const QString path = write(QStringLiteral("big.mxf"), hex("060e2b34020501010d0102") + QByteArray(1500000, '\0') +
                                                           items + QByteArray(1500000, '\0'));
  MXFUtilities mxf;
  const qint64 before = bytesReadByProcess();
  if (before < 0) GTEST_SKIP() << "no /proc/self/io";
  const QVariantMap dictionary = mxf.xmlDictionaryForFilePath(path);
  // The difference also includes small reads, such as those of the counter file itself, so the
  // upper bound leaves 100,000 bytes of room. The lower bound shows that both windows really were
  // read.
  const qint64 read = bytesReadByProcess() - before;
  ASSERT_EQ(dictionary.size(), 11);
  // Twelve values from two 1,000,000-byte windows: a read per value would be
  // 24 MB.
  EXPECT_GE(read, 2000000);
  EXPECT_LT(read, 2100000);
}
#endif

TEST_F(MXFFiles, TruncatedGeneratedClipIsReadWithinItsBytes) {
  const othercards::Cards& cards = othercards::sharedCards();
  OTHERCARDS_REQUIRE(cards);
  const QByteArray whole = testsupport::readFile(cards.clips(QStringLiteral("mxf")).at(1).toObject().value("path").toString());
  // The longest fixed cut below is 4000 bytes; on a shorter clip it would not cut anything and the
  // test would prove nothing.
  ASSERT_GT(whole.size(), 4000);
  MXFUtilities mxf;
  for (qsizetype size : {qsizetype(0), qsizetype(10), qsizetype(11), qsizetype(600), qsizetype(3470),
                         qsizetype(3475), qsizetype(3480), qsizetype(4000), whole.size() - 1}) {
    const QString path = write(QStringLiteral("cut%1.mxf").arg(size), whole.left(size));
    const QString timecode = mxf.startTimecodeForVideoFile(path);
    // Two answers are allowed: the neutral one when the cut removes a needed item, and the clip's
    // true start when all are there. Any third label would mean that a partial value was used.
    EXPECT_TRUE(timecode == QStringLiteral("00:00:00:00") || timecode == QStringLiteral("02:08:15;28")) << size;
    EXPECT_EQ(mxf.xmlDictionaryForFilePath(path).size(), 11) << size;
  }
}

// Every generated MXF clip, drop frame at 29.97 and 59.94 included, gets the
// start timecode ffprobe reports and its camera showed.
TEST(MXFGeneratedClips, StartTimecodeAgreesWithFFprobe) {
  const othercards::Cards& cards = othercards::sharedCards();
  OTHERCARDS_REQUIRE(cards);
  // Canon clips are MXF files too, but are read through their own recogniser, so both kinds go
  // through the same checks.
  QJsonArray clips = cards.clips(QStringLiteral("mxf"));
  for (const QJsonValue& value : cards.clips(QStringLiteral("canon_xf"))) clips.append(value);
  // Without a minimum count, an empty clip list would pass the loop below with nothing checked.
  ASSERT_GE(clips.size(), 8);
  for (const QJsonValue& value : clips) {
    const QJsonObject clip = value.toObject();
    const QString path = clip.value("path").toString();
    std::unique_ptr<VolumeUtilities> recogniser = HDUtilities::utilityForFilePath(path);
    EXPECT_EQ(recogniser->volumeType(), clip.value("volumeType").toInt()) << qPrintable(path);
    EXPECT_EQ(recogniser->startTimecodeForVideoFile(path), clip.value("ffprobeTimecode").toString()) << qPrintable(path);
    EXPECT_EQ(recogniser->startTimecodeForVideoFile(path), clip.value("startTimecode").toString());
    EXPECT_EQ(recogniser->videoFileIsDropFrame(path), clip.value("dropFrame").toBool()) << qPrintable(path);
    // The rate the clip was made at, with two decimals (23.976 reads 23.98).
    EXPECT_EQ(recogniser->framerateForVideoFile(path),
              QString::asprintf("%.2f", clip.value("frameRate").toString().toDouble()))
        << qPrintable(path);
    const QVariantMap dictionary = recogniser->xmlDictionaryForFilePath(path);
    EXPECT_EQ(dictionary.value(VolStartTimecode).toString(), clip.value("ffprobeTimecode").toString());
    EXPECT_EQ(dictionary.value(QStringLiteral("UMID Number")).toString().size(), 64);
    // ffmpeg writes its company name as 12 bytes of UTF-16, not the 8 the
    // reader insists on.
    EXPECT_EQ(dictionary.value(QStringLiteral("Manufacturer")).toString(), QStringLiteral("N/A"));
    EXPECT_EQ(dictionary.value(VolDisplayName).toString(), QFileInfo(path).fileName());
  }
}

TEST(MXFGeneratedClips, EditRateAndDurationOfOneSecondClips) {
  const othercards::Cards& cards = othercards::sharedCards();
  OTHERCARDS_REQUIRE(cards);
  struct Case {
    const char* suffix;
    const char* editRate;
    const char* frames;
  };
  // One second of video is a whole number of frames, so at the 1001 rates it lasts slightly
  // longer: 30 * 1001 / 30000 = 1.001 seconds, against 25 / 25 = 1 exactly. The duration is
  // compared by its beginning so that both fit.
  for (const Case& c : {Case{"_25.mxf", "25 / 1", "25"}, Case{"_2997df.mxf", "30000 / 1001", "30"},
                        Case{"_5994df.mxf", "60000 / 1001", "60"}, Case{"_23976.mxf", "24000 / 1001", "24"}}) {
    const QString path = cards.clipEndingWith(QString::fromLatin1(c.suffix)).value("path").toString();
    ASSERT_FALSE(path.isEmpty()) << c.suffix;
    const QVariantMap dictionary = MXFUtilities().xmlDictionaryForFilePath(path);
    EXPECT_EQ(dictionary.value(VolEditRate).toString(), QString::fromLatin1(c.editRate)) << c.suffix;
    EXPECT_EQ(dictionary.value(VolFrameCount).toString(), QString::fromLatin1(c.frames)) << c.suffix;
    EXPECT_TRUE(dictionary.value(VolDuration).toString().startsWith(QLatin1String("00:00:1.0"))) << c.suffix;
  }
}

// The header's start is a SMPTE 12M drop-frame count: labelling it by the
// clock (the arithmetic used everywhere else) would show 02:08:15;34 for a
// camera's 02:08:15;38 at 59.94.
TEST(MXFGeneratedClips, DropFrameStartIsNotRelabelledByTheClock) {
  const othercards::Cards& cards = othercards::sharedCards();
  OTHERCARDS_REQUIRE(cards);
  const QString path = cards.clipEndingWith(QStringLiteral("clip002_5994df.mxf")).value("path").toString();
  const std::optional<QString> frames =
      MXFUtilities::valueForKey(MXFKeyDirectory::keyForAttribute(MXFAttribute::StartTimecode), path, true);
  ASSERT_EQ(frames, QStringLiteral("461274"));
  // At base 60, 116 of the 128 full minutes drop four labels each, 464 in all. 461274 + 464 =
  // 461738 = 7695 * 60 + 38, hence 02:08:15;38.
  EXPECT_EQ(MXFUtilities().startTimecodeForVideoFile(path), QStringLiteral("02:08:15;38"));
  EXPECT_EQ(TimecodeUtilities::timecodeFromFrames(461274, 60, true), QStringLiteral("02:08:15;34"));
}

TEST(CanonXF, ClaimTestsTheNameWithoutItsExtension) {
  struct Case {
    const char* path;
    bool claimed;
  };
  CanonXFUtilities xf;
  // The claim works on the path text, and the test creates none of these files. It ignores case
  // and needs CONTENTS, CLIPS001, an MXF extension and the letters XF side by side in the name
  // before that extension, so "X.F" does not count.
  for (const Case& c : {Case{"/v/CONTENTS/CLIPS001/XF0001/XF000101.MXF", true},
                        Case{"/v/contents/clips001/xf0001/xf000101.mxf", true},
                        Case{"/v/CONTENTS/CLIPS001/AA0001/AA000101.MXF", false},  // ".MXF" holds "XF"
                        Case{"/v/CONTENTS/CLIPS001/AA0001/AA00XF.MOV", false},
                        Case{"/v/CONTENTS/VIDEO/XF0001.MXF", false}, Case{"/v/CLIPS001/XF0001.MXF", false},
                        Case{"/v/CONTENTS/CLIPS001/X.F.MXF", false}}) {
    EXPECT_EQ(xf.filePathMatchesVolumeStructure(QString::fromLatin1(c.path)), c.claimed) << c.path;
  }
}

TEST(CanonXF, CardLayoutSidecarAndVolume) {
  const othercards::Cards& cards = othercards::sharedCards();
  OTHERCARDS_REQUIRE(cards);
  CanonXFUtilities xf;
  for (const QJsonValue& value : cards.clips(QStringLiteral("canon_xf"))) {
    const QString path = value.toObject().value("path").toString();
    EXPECT_EQ(xf.dataFilePathForVideoFile(path), value.toObject().value("sidecar").toString());
    // The volume is identified by the CLIPS001 folder and not by the folder of the single clip,
    // which is what lets clips from different subfolders belong together.
    EXPECT_TRUE(xf.volumePartnerIdentifierForFilePath(path).endsWith(QLatin1String("/CONTENTS/CLIPS001")));
  }
  const QJsonArray clips = cards.clips(QStringLiteral("canon_xf"));
  EXPECT_TRUE(xf.filesArePartOfTheSameVolume(clips.at(0).toObject().value("path").toString(),
                                             clips.at(1).toObject().value("path").toString()));
  EXPECT_EQ(xf.rootOfUniquePathIdenifier(), QStringLiteral("CONTENTS"));
  EXPECT_TRUE(xf.requiresFFmpegToConvert());
  // The clip named without XF on the same card is plain MXF.
  const QString plain = cards.clipEndingWith(QStringLiteral("AA009901.MXF")).value("path").toString();
  // Refusing the clip here is what lets the general lookup below class it as plain MXF, even
  // though it lies on the same card.
  EXPECT_FALSE(xf.filePathMatchesVolumeStructure(plain));
  EXPECT_EQ(HDUtilities::volumeTypeFromFilePath(plain), VolumeTypes::MXF);
  EXPECT_FALSE(xf.dataFilePathForVideoFile(QStringLiteral("/nowhere/CONTENTS/CLIPS001/XF1/XF101.MXF")));
  // The input is in reverse order, so returning the list unchanged would fail.
  EXPECT_EQ(xf.orderVolumeVideoFiles({QStringLiteral("/c/XF0012.MXF"), QStringLiteral("/c/XF0003.MXF")}),
            (QStringList{QStringLiteral("/c/XF0003.MXF"), QStringLiteral("/c/XF0012.MXF")}));
}

TEST(CanonXF, ReadsAClipByTheCanonXFClaim) {
  testsupport::TempDir dir;
  // A Canon XF path whose bytes are a header is read; the path test, not the
  // bytes, decides that it is a Canon XF clip.
  const QString folder = dir.path() + QStringLiteral("/CONTENTS/CLIPS001/XF0001");
  ASSERT_TRUE(QDir().mkpath(folder));
  HeaderItems items;
  // With the header key zeroed, the bytes fail the MXF header test, and the path is all that can
  // get this file accepted. The same file therefore gives 00:01:00;02 through the Canon class and
  // the neutral start through the MXF class.
  items.withHeaderKey = false;
  const QString path = folder + QStringLiteral("/XF000101.MXF");
  ASSERT_TRUE(testsupport::writeFile(path, headerBytes(items)));
  EXPECT_EQ(CanonXFUtilities().startTimecodeForVideoFile(path), QStringLiteral("00:01:00;02"));
  EXPECT_EQ(MXFUtilities().startTimecodeForVideoFile(path), QStringLiteral("00:00:00:00"));
}

}  // namespace
