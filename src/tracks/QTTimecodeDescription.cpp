#include "tracks/QTTimecodeDescription.h"

#include <QMutexLocker>

// ---- BoundedByteWriter ----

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

// ---- The sample description and the sample ----

QByteArray QTTimecodeDescription::sampleDescriptionBytes(const TimeCodeDef& definition) {
  QByteArray bytes(kSampleDescriptionSize, '\0');
  BoundedByteWriter writer(&bytes);
  writer.putUInt32BE(0, uint32_t(kSampleDescriptionSize));
  writer.putFourCC(4, "tmcd");
  writer.putInt32BE(kDefinitionFlagsOffset, definition.flags);
  writer.putInt32BE(kTimeScaleOffset, definition.fTimeScale);
  writer.putInt32BE(kFrameDurationOffset, definition.frameDuration);
  writer.putUInt8(kNumFramesOffset, definition.numFrames);
  return bytes;
}

QByteArray QTTimecodeDescription::sampleBytes(int32_t frameNumber) {
  QByteArray bytes(4, '\0');
  BoundedByteWriter(&bytes).putInt32BE(0, frameNumber);
  return bytes;
}

// ---- QTTimecodeDescription ----

QTTimecodeDescription::QTTimecodeDescription(const QTTimecodeDescription& other) {
  QMutexLocker lock(&other.mutex_);
  startTimecode_ = other.startTimecode_;
  frameRate_ = other.frameRate_;
  timecodeDuration_ = other.timecodeDuration_;
}

QTTimecodeDescription& QTTimecodeDescription::operator=(const QTTimecodeDescription& other) {
  if (this == &other) return *this;
  const QString timecode = other.startTimecode();
  const int32_t rate = other.frameRate();
  const QTTime duration = other.timecodeDuration();
  QMutexLocker lock(&mutex_);
  startTimecode_ = timecode;
  frameRate_ = rate;
  timecodeDuration_ = duration;
  return *this;
}

QTTimecodeDescription QTTimecodeDescription::timecodeDescriptionForTimecode(const QString& timecode, int32_t frameRate,
                                                                            const QTTime& duration) {
  QTTimecodeDescription description;
  description.setStartTimecode(timecode);
  description.setFrameRate(frameRate);
  description.setTimecodeDuration(duration);
  return description;
}

QString QTTimecodeDescription::startTimecode() const {
  QMutexLocker lock(&mutex_);
  return startTimecode_;
}

void QTTimecodeDescription::setStartTimecode(const QString& timecode) {
  QMutexLocker lock(&mutex_);
  startTimecode_ = timecode;
}

int32_t QTTimecodeDescription::frameRate() const {
  QMutexLocker lock(&mutex_);
  return frameRate_;
}

void QTTimecodeDescription::setFrameRate(int32_t frameRate) {
  QMutexLocker lock(&mutex_);
  frameRate_ = frameRate;
}

QTTime QTTimecodeDescription::timecodeDuration() const {
  QMutexLocker lock(&mutex_);
  return timecodeDuration_;
}

void QTTimecodeDescription::setTimecodeDuration(const QTTime& duration) {
  QMutexLocker lock(&mutex_);
  timecodeDuration_ = duration;
}
