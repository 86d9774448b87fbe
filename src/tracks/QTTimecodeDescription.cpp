#include "tracks/QTTimecodeDescription.h"

#include <QMutexLocker>

#include "base/BoundedByteWriter.h"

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
