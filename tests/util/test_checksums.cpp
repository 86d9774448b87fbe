/*
 * Compares the checksum functions with what md5sum and cksum print for the same files, and pins
 * their answers for paths that cannot be read. Files are written to a temporary folder, hashed
 * through several entry points and chunk sizes, and held against the tool output cut down to the
 * same text form. A sparse file covers sizes that do not fit 32 bits.
 */
#include <fcntl.h>
#include <unistd.h>

#include <QFile>

#include <gtest/gtest.h>

#include "base/CommandRunner.h"
#include "base/Diagnostics.h"
#include "support/TestSupport.h"
#include "util/BRNChecksumUtility.h"
#include "util/FileUtilities.h"

using testsupport::TempDir;

namespace {

// md5sum prints the digest first, as 32 hex digits, and the name after it. If the tool prints
// nothing, the result is an empty text.
QString md5sumOf(const QString& path) {
  const CommandResult result = testsupport::runTool(QStringLiteral("md5sum"), {QStringLiteral("--"), path});
  return QString::fromLatin1(result.standardOutput.left(32));
}

// "CRC SIZE" as cksum prints them before the name.
QString cksumOf(const QString& path) {
  const CommandResult result = testsupport::runTool(QStringLiteral("cksum"), {QStringLiteral("--"), path});
  // Spaces in the file name only add fields after the first two, and value() gives an empty array
  // where a field is missing.
  const QList<QByteArray> fields = result.standardOutput.split(' ');
  return QString::fromLatin1(fields.value(0) + ' ' + fields.value(1));
}

// A linear congruential generator with a fixed seed, so a given size yields the same bytes on each
// run. The unsigned state wraps modulo 2^32 by definition, and the top byte is taken because the
// low bits of such a generator repeat after short periods.
QByteArray patterned(qsizetype size) {
  QByteArray bytes(size, Qt::Uninitialized);
  uint32_t state = 12345;
  for (qsizetype i = 0; i < size; ++i) {
    state = state * 1103515245u + 12345u;
    bytes[i] = char(state >> 24);
  }
  return bytes;
}

}  // namespace

TEST(Checksums, AgreeWithTheSystemTools) {
  FENLO_REQUIRE_TOOL(QStringLiteral("md5sum"));
  FENLO_REQUIRE_TOOL(QStringLiteral("cksum"));
  TempDir dir;
  struct Case {
    const char* name;
    QByteArray bytes;
  };
  const Case cases[] = {
      {"empty", {}},
      {"abc", "abc"},
      {"-clip one (1).MOV", patterned(3 * 1024 * 1024 + 17)},  // several chunks and a short last one
      {"exactly one chunk", patterned(qsizetype(BRNChecksumUtility::kChunkSize))},
  };
  const FileUtilities utility;
  for (const Case& c : cases) {
    const QString path = dir.file(QLatin1String(c.name));
    ASSERT_TRUE(testsupport::writeFile(path, c.bytes));
    const QString expected = md5sumOf(path);
    EXPECT_EQ(BRNChecksumUtility::md5ChecksumForFile(path), expected) << c.name;
    EXPECT_EQ(BRNChecksumUtility::fileMD5(path), expected) << c.name;
    for (std::size_t chunk : {std::size_t(0), std::size_t(1), std::size_t(7), std::size_t(4096), std::size_t(1 << 20)}) {
      // Sizes 1 and 7 are skipped for files over 64 KiB. Size 0 stays in, as it too must yield the
      // full digest.
      if (chunk > 0 && chunk < 4096 && c.bytes.size() > 65536) continue;  // a read per byte takes seconds
      EXPECT_EQ(FileMD5HashCreateWithPath(path, chunk), expected) << c.name << " chunk " << chunk;
    }
    // 4093 is prime, so the reads do not line up with 4096-byte blocks.
    EXPECT_EQ(FileMD5HashCreateWithPath(path, 4093), expected) << c.name << " odd chunk";
    // Kind 0 is the MD5, kind 1 the cksum pair, and the unknown kind 2 further down gives none.
    EXPECT_EQ(utility.generateChecksumForFile(path, 0), expected) << c.name;
    EXPECT_EQ(FileUtilities::oldMD5Checksum(path), expected) << c.name;
    EXPECT_EQ(utility.generateChecksumForFile(path, 1), cksumOf(path)) << c.name;
    EXPECT_EQ(FileUtilities::crc32BitChecksum(path), cksumOf(path)) << c.name;
    EXPECT_EQ(utility.generateChecksumForFile(path, 2), std::nullopt);
  }
  // The MD5 of no bytes is a fixed value, so this check does not lean on the installed tool.
  EXPECT_EQ(BRNChecksumUtility::md5ChecksumForFile(dir.file(QStringLiteral("empty"))),
            QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
}

TEST(Checksums, UnreadableFilesGiveTheFailureAnswers) {
  TempDir dir;
  const QString missing = dir.file(QStringLiteral("missing"));
  // The same failure has three shapes, and callers must test for the right one: an empty text, a
  // fixed error text, or none.
  EXPECT_EQ(BRNChecksumUtility::md5ChecksumForFile(missing), QString());
  EXPECT_EQ(BRNChecksumUtility::fileMD5(missing), QStringLiteral("ERROR GETTING FILE MD5"));
  EXPECT_EQ(FileMD5HashCreateWithPath(missing, 0), std::nullopt);
  // A folder opens but every read fails: no digest of nothing.
  EXPECT_EQ(FileMD5HashCreateWithPath(dir.path(), 0), std::nullopt);
  EXPECT_EQ(BRNChecksumUtility::fileMD5(dir.path()), QStringLiteral("ERROR GETTING FILE MD5"));
  EXPECT_EQ(FileUtilities::md5Checksum(missing), std::nullopt);
  DiagnosticsCapture capture;
  EXPECT_EQ(FileUtilities::crc32BitChecksum(missing), std::nullopt);
  EXPECT_TRUE(capture.contains(QStringLiteral("gave no checksum for ") + missing));
  EXPECT_EQ(FileUtilities::oldMD5Checksum(missing), std::nullopt);
  EXPECT_EQ(FileUtilities::crc32BitChecksum(dir.path(), dir.file(QStringLiteral("no-cksum"))), std::nullopt);
}

// Past 4 GiB every 32-bit size or offset would wrap.
TEST(Checksums, SparseFileOverFourGibibytes) {
  FENLO_REQUIRE_TOOL(QStringLiteral("md5sum"));
  FENLO_REQUIRE_TOOL(QStringLiteral("cksum"));
  TempDir dir;
  const QString path = dir.file(QStringLiteral("big.MXF"));
  // This is 4294971393 bytes; cut to 32 bits it would read as 4097.
  const qint64 size = (qint64(4) << 30) + 4097;
  const QByteArray tail = "tail marker past four gibibytes";
  {
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // Extending by ftruncate leaves a hole that reads as zeros, so the file needs no 4 GiB of
    // written data.
    ASSERT_EQ(ftruncate(fd, size), 0);
    // The 31 marker bytes end exactly at the file's end, so the size stays as set.
    ASSERT_EQ(pwrite(fd, tail.constData(), size_t(tail.size()), size - tail.size()), tail.size());
    ::close(fd);
  }
  EXPECT_EQ(FileUtilities::sizeOfFileAtPath(path), uint64_t(size));
  // A start offset wrapped to 32 bits would be 4066, inside the hole, and give zeros instead of
  // the marker.
  EXPECT_EQ(FileUtilities::lastBytesinFile(path, uint64_t(tail.size())), tail);
  EXPECT_EQ(BRNChecksumUtility::md5ChecksumForFile(path), md5sumOf(path));
  EXPECT_EQ(FileUtilities::crc32BitChecksum(path), cksumOf(path));
}
