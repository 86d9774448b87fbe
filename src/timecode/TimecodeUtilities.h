#pragma once

#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <atomic>
#include <cstdint>
#include <optional>

// Frame-rate codes of every current conversion. 10 is the answer of any
// conversion that finds no match; other values may arrive from outside and are
// treated as "no such code".
enum VideoFrameRate : uint32_t {
  VideoFrameRate24 = 0,
  VideoFrameRate23_976 = 1,
  VideoFrameRatePAL = 2,
  VideoFrameRate25 = 3,
  VideoFrameRate50i = 4,
  VideoFrameRate29_97 = 5,
  VideoFrameRate30 = 6,
  VideoFrameRate59_94i = 7,
  VideoFrameRate50 = 8,
  VideoFrameRate60 = 9,
  VideoFrameRateUndefined = 10,
};

// The older rate codes 100..113 carried by timecode tracks; 107 is "no match",
// 110 the default.
using MovieRateDefinition = int32_t;

// 0 progressive, 1 interlaced.
using ScanType = uint32_t;
// 0 fields, 1 frames; matters only for the interlaced codes 4 and 7.
using ViewType = uint32_t;

// Timecode texts (HH:MM:SS:FF, ";" before the frames for drop frame), their
// arithmetic and the frame-rate codes. The class operations are pure and run on
// any thread. An instance labels the frames of one clip: its rate, its start
// timecode as a frame offset, and the separator to use.
//
// The arithmetic is time based: frame counts are divided by the real rate
// (29.97, 23.98, 59.94), so a drop-frame label is the wall-clock time of the
// frame at that rate, not a SMPTE 12M drop-frame count. Only
// totalFramesInTimeCode() with its drop flag set applies the SMPTE drop rule.
class TimecodeUtilities {
 public:
  // ---- Timecode texts ----
  static QString defaultTimecode();
  static QString freshNonDropFrameTimecode();
  static QString freshDropFrameTimecode();

  static bool isValidTimeCode(const QString& timecode);
  static bool timecodeIsValid(const QString& timecode) { return isValidTimeCode(timecode); }
  static bool timecodeIsDropFrame(const QString& timecode);
  static bool timecodeHasDropFrameIndicator(const QString& timecode);
  static QString augmentTimecodeDropFrame(const QString& timecode, bool dropFrameStatus);
  static QString forceTimecodeToMatchDropFrameFormat(const QString& timecode, bool dropFrame) {
    return augmentTimecodeDropFrame(timecode, dropFrame);
  }

  static QString formatTimeCodeSegmentFromInteger(int32_t value);
  static QString timecodeSegmentFromInteger(int32_t value) { return formatTimeCodeSegmentFromInteger(value); }
  static QString timecodeFromHours(int32_t hours, int32_t minutes, int32_t seconds, int32_t frames, bool dropFrame);

  // ---- Timecodes and frame counts ----
  static int32_t totalFramesInTimeCode(const QString& timecode, double frameRate, bool isDropFrame);
  static int32_t totalFramesInTimeCode(const QString& timecode, int32_t frameRate);
  static int32_t framesRepresentedByTimecode(const QString& timecode, VideoFrameRate videoFrameRate);

  // Distribution of frames into units (hours, minutes, seconds): the units go
  // to *time (when given), the remaining frames are the result.
  static int32_t framesRemainingAfterDistribution(int32_t frames, double framesPerMeasurment, int32_t* time);
  static int32_t findTimeRepresentedByFrames(int32_t frames, int32_t framesPerMeasurment, int32_t* time);
  static int32_t remainingFramesAfterDistributionToTimeMeasurement(int32_t* time, int32_t framesToDistribute,
                                                                   int32_t framesPerMeasurement) {
    return findTimeRepresentedByFrames(framesToDistribute, framesPerMeasurement, time);
  }

  static std::optional<QString> timecodeFromFrames(int32_t frames, double frameRate, bool dropFrame);
  static QString createTimecodeFromFrames(int32_t frames, int32_t framesRate, bool dropFrame);
  static QString incrementTimecode(const QString& timecode, int32_t framesToStep, int32_t frameRate);
  static QStringList timecodeSeriesForStartTimecode(const QString& startTimecode, int32_t frameCount, double frameRate,
                                                    bool dropFrame);
  static QStringList timecodeSeriesForFrames(int32_t frames, int32_t offset, double frameRate, bool dropFrame);
  static QString adjustTimecode(const QString& timecode, MovieRateDefinition fromRecordedRate,
                                MovieRateDefinition toTimecodeRate);
  static QString timecodeFromDate(const QDateTime& date);
  static QString dateToTimecode(const QDateTime& date) { return timecodeFromDate(date); }
  static std::optional<QString> reverseTimecodeString(const QString& text);

  // ---- Frame-rate codes ----
  static VideoFrameRate frameRateForDouble(double rate);
  static VideoFrameRate videoFrameRateFromNumericRate(double rate, ScanType scanType);
  static VideoFrameRate videoFrameRateFromFrameRateDescription(const QString& description);
  static VideoFrameRate videoFrameRateFromFrameRateDescription(const QString& description, ScanType scanType);

  static bool frameRateIsDrop(VideoFrameRate rate);
  static bool videoFrameRateIsDropFrame(VideoFrameRate rate);
  static bool videoFrameRateIsInterlaced(VideoFrameRate rate);
  static bool videoFrameRateIsProgressive(VideoFrameRate rate);

  static VideoFrameRate dropFrameRateForNonDropFrameRate(VideoFrameRate rate);
  static VideoFrameRate nonDropFrameRateForDropFrameRate(VideoFrameRate rate);
  static VideoFrameRate progressiveEquivalentForVideoFrameRate(VideoFrameRate rate);
  static VideoFrameRate interlacedEquivalentForVideoFrameRate(VideoFrameRate rate);
  static VideoFrameRate palEquivalentForVideoFrameRate(VideoFrameRate rate);
  static VideoFrameRate videoFrameRateEquivalentForFrameRate(VideoFrameRate rate, ViewType basedOnViewType);

  static double numericRateForVideoFrameRate(VideoFrameRate rate);
  static double numericRateForVideoFrameRate(VideoFrameRate rate, ViewType viewType);

  static ScanType defaultScanType() { return 0; }
  static ViewType defaultViewType() { return 0; }

  static QList<VideoFrameRate> allDefinedVideoFrameRates();
  static QList<VideoFrameRate> dropFrameVideoFrameRates();
  static QList<VideoFrameRate> nonDropFrameVideoFrameRates();
  static QList<VideoFrameRate> interlacedVideoFrameRates();
  static QList<VideoFrameRate> progressiveVideoFrameRates();
  static QList<VideoFrameRate> palVideoFrameRates();

  // ---- The older MovieRateDefinition codes ----
  static MovieRateDefinition defaultFramerateDefinition() { return 110; }
  static QList<MovieRateDefinition> allDefinedMovieRates();
  static QList<MovieRateDefinition> allDefinedOldFrameRates();
  static VideoFrameRate convertOldFrameRateDefinition(MovieRateDefinition definition);
  static MovieRateDefinition convertVideoFrameRateDefinitionToOld(VideoFrameRate rate);
  static int32_t numericMovieRateFromRateDefinitions(MovieRateDefinition definition);
  static QString movieRateFromRateDefinition(MovieRateDefinition definition);
  // The number's decimal text decides (29.97 -> "29.97", 30 -> "30").
  static MovieRateDefinition movieRateFromNumber(const QVariant& number);
  static MovieRateDefinition movieRateFromString(const QString& text, bool withDropFrame);

  // ---- One clip's frame labels ----
  // As TimecodeUtilities(30.0, "00:00:00:00").
  TimecodeUtilities();
  TimecodeUtilities(double frameRate, const QString& startTimecode);
  TimecodeUtilities(const TimecodeUtilities& other);
  TimecodeUtilities& operator=(const TimecodeUtilities& other);
  ~TimecodeUtilities() = default;

  double framesPerSecond() const { return framesPerSecond_.load(std::memory_order_relaxed); }
  void setFramesPerSecond(double value) { framesPerSecond_.store(value, std::memory_order_relaxed); }
  int32_t frameOffset() const { return frameOffset_.load(std::memory_order_relaxed); }
  void setFrameOffset(int32_t value) { frameOffset_.store(value, std::memory_order_relaxed); }
  bool isDropFrame() const { return isDropFrame_.load(std::memory_order_relaxed); }
  void setIsDropFrame(bool value) { isDropFrame_.store(value, std::memory_order_relaxed); }
  // Read and written whole from any thread.
  QString startTimecode() const;
  void setStartTimecode(const QString& value);

  // The label of frame index + frameOffset at framesPerSecond.
  QString timecodeAtFrame(int32_t frame) const;

 private:
  // The rate printed with "%.2f" and read back, without the text round trip.
  static double roundedToTwoDecimals(double value);

  std::atomic<double> framesPerSecond_{30.0};
  std::atomic<int32_t> frameOffset_{0};
  std::atomic<bool> isDropFrame_{false};
  mutable QMutex startTimecodeLock_;
  QString startTimecode_;
};
