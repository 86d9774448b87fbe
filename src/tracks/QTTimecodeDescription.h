#pragma once

#include <QByteArray>
#include <QMutex>
#include <QString>

#include <cstdint>
#include <optional>

#include "platform/QTTime.h"

// The timecode definition of a QuickTime timecode media, as its sample
// description stores it.
struct TimeCodeDef {
  int32_t flags = 0;         // tcDropFrame for drop frame
  int32_t fTimeScale = 0;    // time units per second
  int32_t frameDuration = 0;  // time units per frame
  uint8_t numFrames = 0;     // frames counted per second
  uint8_t padding = 0;
  friend bool operator==(const TimeCodeDef&, const TimeCodeDef&) = default;
};
inline constexpr int32_t tcDropFrame = 1;

// Hours, minutes, seconds and frames of one timecode.
struct TimeCodeRecord {
  uint8_t hours = 0;
  uint8_t minutes = 0;
  uint8_t seconds = 0;
  uint8_t frames = 0;
  friend bool operator==(const TimeCodeRecord&, const TimeCodeRecord&) = default;
};

// One timecode segment: a start timecode, its MovieRateDefinition code and
// how long the segment lasts.
class QTTimecodeDescription {
 public:
  // The 'tmcd' sample description: 38 bytes, zero-filled, with its size at
  // 0, the data format at 4 and the definition's flags, time scale, frame
  // duration and frame count at 20, 24, 28 and 32.
  static constexpr qsizetype kSampleDescriptionSize = 38;
  static constexpr qsizetype kDefinitionFlagsOffset = 20;
  static constexpr qsizetype kTimeScaleOffset = 24;
  static constexpr qsizetype kFrameDurationOffset = 28;
  static constexpr qsizetype kNumFramesOffset = 32;
  static QByteArray sampleDescriptionBytes(const TimeCodeDef& definition);
  // A timecode media sample: the start frame number, big-endian.
  static QByteArray sampleBytes(int32_t frameNumber);

  QTTimecodeDescription() = default;
  QTTimecodeDescription(const QTTimecodeDescription& other);
  QTTimecodeDescription& operator=(const QTTimecodeDescription& other);

  static QTTimecodeDescription timecodeDescriptionForTimecode(const QString& timecode, int32_t frameRate,
                                                              const QTTime& duration);

  QString startTimecode() const;
  void setStartTimecode(const QString& timecode);
  int32_t frameRate() const;
  void setFrameRate(int32_t frameRate);
  QTTime timecodeDuration() const;
  void setTimecodeDuration(const QTTime& duration);

 private:
  mutable QMutex mutex_;
  QString startTimecode_ = QStringLiteral("00:00:00:00");
  int32_t frameRate_ = 6;
  QTTime timecodeDuration_ = QTTime::make(0, 0);
};
