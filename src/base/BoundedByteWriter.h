#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>

// Writes big-endian fields into a buffer of fixed size and reads them back.
// An access that would leave the buffer does nothing and answers false/none,
// so a wrong offset can never write past the end.
class BoundedByteWriter {
 public:
  explicit BoundedByteWriter(QByteArray* bytes) : bytes_(bytes) {}

  bool putUInt8(qsizetype offset, uint8_t value);
  bool putUInt16BE(qsizetype offset, uint16_t value);
  bool putUInt32BE(qsizetype offset, uint32_t value);
  bool putInt32BE(qsizetype offset, int32_t value) { return putUInt32BE(offset, uint32_t(value)); }
  bool putFourCC(qsizetype offset, const char (&code)[5]);

  std::optional<uint8_t> uint8At(qsizetype offset) const;
  std::optional<uint16_t> uint16BEAt(qsizetype offset) const;
  std::optional<uint32_t> uint32BEAt(qsizetype offset) const;
  std::optional<uint64_t> uint64BEAt(qsizetype offset) const;
  bool fourCCAt(qsizetype offset, const char (&code)[5]) const;

  qsizetype size() const { return bytes_->size(); }

 private:
  bool fits(qsizetype offset, qsizetype count) const {
    return offset >= 0 && count >= 0 && offset <= bytes_->size() && count <= bytes_->size() - offset;
  }
  QByteArray* bytes_;
};
