// The bounded byte reader: every read past the bytes held answers none and
// leaves the position where it was.

#include <gtest/gtest.h>

#include <limits>

#include "base/ByteReader.h"
#include "support/TestSupport.h"
#include "support/QtPrinters.h"

namespace {

const QByteArray kBytes = QByteArray::fromHex("0102030405060708090a");

TEST(ByteReader, ReadsBigEndianFieldsInOrder) {
  ByteReader reader(kBytes);
  EXPECT_EQ(reader.readUInt8(), 0x01);
  EXPECT_EQ(reader.readUInt16BE(), 0x0203);
  EXPECT_EQ(reader.readUInt32BE(), 0x04050607u);
  EXPECT_EQ(reader.position(), 7);
  EXPECT_EQ(reader.remaining(), 3);
  EXPECT_FALSE(reader.readUInt32BE());  // three bytes left
  EXPECT_EQ(reader.position(), 7);      // a failed read moves nothing
  EXPECT_EQ(reader.readBytes(3)->toByteArray(), QByteArray::fromHex("08090a"));
  EXPECT_TRUE(reader.atEnd());
  EXPECT_FALSE(reader.readUInt8());
  EXPECT_EQ(reader.readBytes(0)->size(), 0);
}

TEST(ByteReader, SixtyFourBitFieldNeedsAllEightBytes) {
  const QByteArray eight = QByteArray::fromHex("00000000000000ff");
  const QByteArray seven = QByteArray::fromHex("00000000000000");
  ByteReader reader(eight);
  EXPECT_EQ(reader.readUInt64BE(), 0xffu);
  ByteReader shortReader(seven);
  EXPECT_FALSE(shortReader.readUInt64BE());
}

TEST(ByteReader, SeekAndSkipStayInside) {
  struct Case {
    qsizetype seek;
    bool ok;
  };
  for (const Case& c : {Case{0, true}, Case{10, true}, Case{11, false}, Case{-1, false},
                        Case{std::numeric_limits<qsizetype>::max(), false}}) {
    ByteReader reader(kBytes);
    EXPECT_EQ(reader.seek(c.seek), c.ok) << c.seek;
    EXPECT_EQ(reader.position(), c.ok ? c.seek : 0);
  }
  ByteReader reader(kBytes);
  ASSERT_TRUE(reader.skip(4));
  EXPECT_FALSE(reader.skip(7));
  EXPECT_FALSE(reader.skip(-1));
  EXPECT_FALSE(reader.skip(std::numeric_limits<qsizetype>::max()));
  EXPECT_EQ(reader.position(), 4);
  EXPECT_TRUE(reader.skip(6));
  EXPECT_TRUE(reader.atEnd());
}

TEST(ByteReader, SliceRejectsEveryRangeOutside) {
  struct Case {
    qsizetype offset;
    qsizetype count;
    bool ok;
  };
  const qsizetype huge = std::numeric_limits<qsizetype>::max();
  for (const Case& c : {Case{0, 10, true}, Case{10, 0, true}, Case{9, 1, true}, Case{9, 2, false},
                        Case{11, 0, false}, Case{-1, 1, false}, Case{0, -1, false}, Case{1, huge, false},
                        Case{huge, 1, false}, Case{huge, huge, false}}) {
    const std::optional<QByteArrayView> slice = ByteReader::slice(kBytes, c.offset, c.count);
    EXPECT_EQ(slice.has_value(), c.ok) << c.offset << "+" << c.count;
    if (slice) {
      EXPECT_EQ(slice->size(), c.count);
    }
  }
  EXPECT_FALSE(ByteReader::slice(QByteArrayView(), 0, 1));
  EXPECT_TRUE(ByteReader::slice(QByteArrayView(), 0, 0));
}

TEST(ByteReader, IndexOfFindsPatternsWithinBounds) {
  EXPECT_EQ(ByteReader::indexOf(kBytes, QByteArray::fromHex("0304")), 2);
  EXPECT_EQ(ByteReader::indexOf(kBytes, QByteArray::fromHex("090a")), 8);
  EXPECT_EQ(ByteReader::indexOf(kBytes, QByteArray::fromHex("0a0b")), -1);  // would run past the end
  EXPECT_EQ(ByteReader::indexOf(kBytes, QByteArray::fromHex("0304"), 3), -1);
  EXPECT_EQ(ByteReader::indexOf(kBytes, QByteArray()), -1);
  EXPECT_EQ(ByteReader::indexOf(kBytes, QByteArray::fromHex("01"), 11), -1);
  EXPECT_EQ(ByteReader::indexOf(kBytes, QByteArray::fromHex("01"), -5), -1);
  EXPECT_EQ(ByteReader::indexOf(QByteArray(), QByteArray::fromHex("01")), -1);
}

TEST(ByteReader, BigEndianTakesAtMostEightBytes) {
  EXPECT_EQ(ByteReader::bigEndian(QByteArray()), 0u);
  EXPECT_EQ(ByteReader::bigEndian(QByteArray::fromHex("ff")), 255u);
  EXPECT_EQ(ByteReader::bigEndian(QByteArray::fromHex("ffffffffffffffff")), std::numeric_limits<uint64_t>::max());
  EXPECT_FALSE(ByteReader::bigEndian(QByteArray::fromHex("010000000000000000")));
}

TEST(ByteReader, FileWindowsStopAtTheFileEnd) {
  testsupport::TempDir dir;
  const QString empty = dir.file(QStringLiteral("empty.bin"));
  const QString small = dir.file(QStringLiteral("small.bin"));
  ASSERT_TRUE(testsupport::writeFile(empty, QByteArray()));
  ASSERT_TRUE(testsupport::writeFile(small, kBytes));

  EXPECT_EQ(ByteReader::fileSize(empty), 0);
  EXPECT_EQ(ByteReader::readFile(empty, 0, 11), QByteArray());
  EXPECT_EQ(ByteReader::readFile(small, 0, 1000), kBytes);
  EXPECT_EQ(ByteReader::readFile(small, 8, 1000), QByteArray::fromHex("090a"));
  EXPECT_EQ(ByteReader::readFile(small, 10, 4), QByteArray());
  EXPECT_FALSE(ByteReader::readFile(small, 11, 4));
  EXPECT_FALSE(ByteReader::readFile(small, -1, 4));
  EXPECT_FALSE(ByteReader::readFile(small, 0, -1));
  EXPECT_FALSE(ByteReader::readFile(dir.file(QStringLiteral("missing")), 0, 4));
  EXPECT_FALSE(ByteReader::fileSize(dir.file(QStringLiteral("missing"))));
  EXPECT_FALSE(ByteReader::fileSize(dir.path()));  // a folder is not a file
}

}  // namespace
