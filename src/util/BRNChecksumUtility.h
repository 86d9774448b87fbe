#pragma once

#include <QString>

#include <cstddef>
#include <optional>

// The MD5 digest (RFC 1321) of a file's bytes as 32 lower-case hexadecimal
// digits, read in chunks of chunkSize bytes (0 means 4096); none when the file
// cannot be opened or a read fails. The file is never held in memory whole.
std::optional<QString> FileMD5HashCreateWithPath(const QString& path, std::size_t chunkSize);

class BRNChecksumUtility {
 public:
  // Reads of this size keep the digest within a few per cent of md5sum(1);
  // 4 KiB reads cost about 15 % more system time on large clips.
  static constexpr std::size_t kChunkSize = 256 * 1024;

  // The digest, or the empty text when the file cannot be read.
  static QString md5ChecksumForFile(const QString& path);
  // The digest, or "ERROR GETTING FILE MD5" when the file cannot be read.
  static QString fileMD5(const QString& path);
};
