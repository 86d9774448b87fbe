#pragma once

// Bounded reading of outside bytes (MXF header windows, AVCHD clip
// information files). Every length, offset and count that comes from a file is
// checked against the bytes actually held before it is used; a read that would
// leave the buffer answers none and moves nothing. Parsers take bytes; reading
// a file is the thin wrapper at the bottom.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>

class ByteReader {
 public:
  explicit ByteReader(QByteArrayView bytes) : bytes_(bytes) {}
  // The reader holds a view: bytes that die with the statement are refused.
  explicit ByteReader(QByteArray&& bytes) = delete;

  qsizetype size() const { return bytes_.size(); }
  qsizetype position() const { return position_; }
  qsizetype remaining() const { return bytes_.size() - position_; }
  bool atEnd() const { return position_ >= bytes_.size(); }

  // Moves to an absolute offset; false (and no move) outside [0, size].
  bool seek(qsizetype offset);
  // Moves forward; false (and no move) when fewer than count bytes remain.
  bool skip(qsizetype count);

  std::optional<uint8_t> readUInt8();
  std::optional<uint16_t> readUInt16BE();
  std::optional<uint32_t> readUInt32BE();
  std::optional<uint64_t> readUInt64BE();
  // A view of the next count bytes (valid while the underlying bytes live).
  std::optional<QByteArrayView> readBytes(qsizetype count);
  std::optional<QByteArrayView> peekBytes(qsizetype count) const;

  // count bytes at offset of bytes, or none when any of them lies outside.
  static std::optional<QByteArrayView> slice(QByteArrayView bytes, qsizetype offset, qsizetype count);
  // First offset of pattern at or after from, or -1; an empty pattern is never found.
  static qsizetype indexOf(QByteArrayView bytes, QByteArrayView pattern, qsizetype from = 0);
  // Up to eight bytes as an unsigned big-endian number; none for more than eight.
  static std::optional<uint64_t> bigEndian(QByteArrayView bytes);

  // The file's size, or none when it is not a readable card file (CardFile).
  static std::optional<qint64> fileSize(const QString& path);
  // At most maxBytes of the file from offset (fewer at its end); none when the
  // file cannot be opened or the offset lies outside it.
  static std::optional<QByteArray> readFile(const QString& path, qint64 offset, qint64 maxBytes);

 private:
  QByteArrayView bytes_;
  qsizetype position_ = 0;
};
