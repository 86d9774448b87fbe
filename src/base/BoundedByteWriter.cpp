#include "base/BoundedByteWriter.h"

bool BoundedByteWriter::putUInt8(qsizetype offset, uint8_t value) {
  if (!fits(offset, 1)) return false;
  (*bytes_)[offset] = char(value);
  return true;
}

bool BoundedByteWriter::putUInt16BE(qsizetype offset, uint16_t value) {
  if (!fits(offset, 2)) return false;
  (*bytes_)[offset] = char(value >> 8);
  (*bytes_)[offset + 1] = char(value);
  return true;
}

bool BoundedByteWriter::putUInt32BE(qsizetype offset, uint32_t value) {
  if (!fits(offset, 4)) return false;
  for (int i = 0; i < 4; ++i) (*bytes_)[offset + i] = char(value >> (24 - 8 * i));
  return true;
}

bool BoundedByteWriter::putFourCC(qsizetype offset, const char (&code)[5]) {
  if (!fits(offset, 4)) return false;
  for (int i = 0; i < 4; ++i) (*bytes_)[offset + i] = code[i];
  return true;
}

std::optional<uint8_t> BoundedByteWriter::uint8At(qsizetype offset) const {
  if (!fits(offset, 1)) return std::nullopt;
  return uint8_t(bytes_->at(offset));
}

std::optional<uint16_t> BoundedByteWriter::uint16BEAt(qsizetype offset) const {
  if (!fits(offset, 2)) return std::nullopt;
  return uint16_t((uint8_t(bytes_->at(offset)) << 8) | uint8_t(bytes_->at(offset + 1)));
}

std::optional<uint32_t> BoundedByteWriter::uint32BEAt(qsizetype offset) const {
  if (!fits(offset, 4)) return std::nullopt;
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = (value << 8) | uint8_t(bytes_->at(offset + i));
  return value;
}

std::optional<uint64_t> BoundedByteWriter::uint64BEAt(qsizetype offset) const {
  if (!fits(offset, 8)) return std::nullopt;
  uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value = (value << 8) | uint8_t(bytes_->at(offset + i));
  return value;
}

bool BoundedByteWriter::fourCCAt(qsizetype offset, const char (&code)[5]) const {
  if (!fits(offset, 4)) return false;
  for (int i = 0; i < 4; ++i)
    if (bytes_->at(offset + i) != code[i]) return false;
  return true;
}
