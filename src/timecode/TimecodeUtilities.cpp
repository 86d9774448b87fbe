// Timecode texts and their arithmetic, and the instance that labels one clip's
// frames. Texts are HH:MM:SS:FF (SMPTE 12M layout); the separator before the
// frames is ";" for drop frame. Labels by a real rate are wall-clock times
// (frames divided by 29.97, not SMPTE drop-frame counting); the SMPTE drop
// rule appears only in totalFramesInTimeCode() with its flag set.

#include "timecode/TimecodeUtilities.h"

#include <QMutexLocker>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

constexpr char16_t kNonDropSeparator = u':';
constexpr char16_t kDropSeparator = u';';
constexpr int kTimecodeLength = 11;

char16_t separatorFor(bool dropFrame) { return dropFrame ? kDropSeparator : kNonDropSeparator; }

int digitValue(QChar c) {
  const char16_t u = c.unicode();
  return u >= u'0' && u <= u'9' ? int(u - u'0') : -1;
}

// A two-character field read from its leading digits: "07" is 7, "7a" is 7,
// "a7" is 0.
int32_t fieldAt(const QChar* text) {
  const int high = digitValue(text[0]);
  if (high < 0) return 0;
  const int low = digitValue(text[1]);
  return low < 0 ? high : high * 10 + low;
}

struct Fields {
  int32_t hours;
  int32_t minutes;
  int32_t seconds;
  int32_t frames;
};

// Fixed positions 0-1, 3-4, 6-7 and 9-10; nothing else is looked at.
Fields fieldsOf(const QString& timecode) {
  const QChar* text = timecode.constData();
  return {fieldAt(text), fieldAt(text + 3), fieldAt(text + 6), fieldAt(text + 9)};
}

// A frame count in double precision truncated toward zero; a count that no
// signed 32-bit integer holds (or NaN) is the neutral 0.
int32_t truncatedCount(double count) {
  if (!(count > -2147483649.0 && count < 2147483648.0)) return 0;
  return int32_t(count);
}

// The segment format: 9 or less is "0" followed by the digits ("07", also
// "0-5"), anything larger its digits alone ("45", "123").
QString segment(int64_t value) {
  return value <= 9 ? QString(QLatin1Char('0')) + QString::number(value) : QString::number(value);
}

void putTwoDigits(QChar* out, int64_t value) {
  out[0] = QChar(char16_t(u'0' + value / 10));
  out[1] = QChar(char16_t(u'0' + value % 10));
}

bool isTwoDigitField(int64_t value) { return value >= 0 && value <= 99; }

// "%@:%@:%@%@%@" of the four segments. Fields of 0..99 (all real labels) are
// written straight into an 11-character text.
QString assembled(int64_t hours, int64_t minutes, int64_t seconds, int64_t frames, char16_t separator) {
  if (isTwoDigitField(hours) && isTwoDigitField(minutes) && isTwoDigitField(seconds) && isTwoDigitField(frames)) {
    QString out(kTimecodeLength, Qt::Uninitialized);
    QChar* text = out.data();
    putTwoDigits(text, hours);
    text[2] = QChar(kNonDropSeparator);
    putTwoDigits(text + 3, minutes);
    text[5] = QChar(kNonDropSeparator);
    putTwoDigits(text + 6, seconds);
    text[8] = QChar(separator);
    putTwoDigits(text + 9, frames);
    return out;
  }
  return segment(hours) + QLatin1Char(':') + segment(minutes) + QLatin1Char(':') + segment(seconds) + QChar(separator) +
         segment(frames);
}

QString zeroTimecode(char16_t separator) { return assembled(0, 0, 0, 0, separator); }

// Distribution by a real rate x: units n are the first n >= 0 for which
// (n + 1) * x > a, the remainder a - n * x truncated. The count-up is replaced
// by floor(a / x) and a step or two of correction, evaluating the very same
// comparison, so the answer is the count-up's for every input (the comparison
// is monotone in n for x > 0). Where the count-up never ends (x <= 0 or NaN
// with a at or above x) or n outgrows 32 bits, there is no answer.
bool distributeByRealRate(int32_t a, double x, int32_t& units, int32_t& remainder) {
  units = 0;
  remainder = 0;
  if (a == 0) return true;
  const auto stopsAt = [a, x](double n) { return (n + 1.0) * x > double(a); };
  double n = 0.0;
  if (!stopsAt(0.0)) {
    if (!(x > 0.0)) return false;
    constexpr double kLimit = 2147483647.0;
    // a >= x > 0 here, so the quotient is positive and truncation is floor.
    const double quotient = double(a) / x;
    if (!(quotient <= kLimit + 2.0)) return false;
    n = double(int64_t(quotient));
    while (n > 0.0 && stopsAt(n - 1.0)) n -= 1.0;
    while (!stopsAt(n)) n += 1.0;
    if (n > kLimit) return false;
  }
  units = int32_t(n);
  // With n = 0 the remainder is a itself (also for an infinite x, where 0 * x
  // would be NaN).
  remainder = units == 0 ? a : int32_t(double(a) - n * x);
  return true;
}

// Distribution by a whole rate: quotient and remainder, truncating toward
// zero. No answer for a divisor of 0 or the one quotient that overflows.
bool distributeByWholeRate(int32_t a, int32_t x, int32_t& units, int32_t& remainder) {
  units = 0;
  remainder = 0;
  if (a == 0) return true;
  if (x == 0 || (x == -1 && a == std::numeric_limits<int32_t>::min())) return false;
  units = a / x;
  remainder = a % x;
  return true;
}

// Frame count to label by a real rate: hours by r * 3600, minutes by r * 60,
// seconds by r, the rest is frames. Where a distribution has no answer the
// label is the zero timecode.
QString labelAtRealRate(int64_t frames, double rate, char16_t separator) {
  if (frames < std::numeric_limits<int32_t>::min() || frames > std::numeric_limits<int32_t>::max())
    return zeroTimecode(separator);
  int32_t hours = 0, minutes = 0, seconds = 0, rest = 0;
  if (!distributeByRealRate(int32_t(frames), rate * 3600.0, hours, rest) ||
      !distributeByRealRate(rest, rate * 60.0, minutes, rest) || !distributeByRealRate(rest, rate, seconds, rest))
    return zeroTimecode(separator);
  return assembled(hours, minutes, seconds, rest, separator);
}

// Hours, minutes, seconds and frames to a frame count in double precision,
// the integer products HH * 3600 and MM * 60 formed first.
double countAtRate(const Fields& f, double rate) {
  return double(f.hours * 3600) * rate + double(f.minutes * 60) * rate + double(f.seconds) * rate + f.frames;
}

}  // namespace

// ---- The two-decimal rule ----

// Printing with "%.2f" rounds the exact binary value half to even, and
// reading back gives the double nearest to k / 100; k / 100.0 is that double
// too (IEEE division rounds correctly). k is found exactly: value * 100 is
// p + e exactly (fma), and only a p exactly halfway needs e to decide.
double TimecodeUtilities::roundedToTwoDecimals(double value) {
  if (std::fabs(value) < 0x1p43) {
    const double p = value * 100.0;
    const double e = std::fma(value, 100.0, -p);
    double k = std::nearbyint(p);
    const double d = p - k;
    if (d == 0.5 && e > 0.0)
      k += 1.0;
    else if (d == -0.5 && e < 0.0)
      k -= 1.0;
    return k / 100.0;
  }
  if (!std::isfinite(value)) return value;
  char text[400];
  const auto printed = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2);
  double back = value;
  std::from_chars(text, printed.ptr, back);
  return back;
}

// ---- Timecode texts ----

QString TimecodeUtilities::defaultTimecode() { return zeroTimecode(kNonDropSeparator); }

QString TimecodeUtilities::freshNonDropFrameTimecode() { return zeroTimecode(kNonDropSeparator); }

QString TimecodeUtilities::freshDropFrameTimecode() { return zeroTimecode(kDropSeparator); }

// Exactly 11 characters, ":" at 2 and 5, ":" or ";" at 8, ASCII digits
// elsewhere. No range check: 99:99:99:99 is valid.
bool TimecodeUtilities::isValidTimeCode(const QString& timecode) {
  if (timecode.size() != kTimecodeLength) return false;
  const QChar* text = timecode.constData();
  for (int i = 0; i < kTimecodeLength; ++i) {
    const char16_t c = text[i].unicode();
    const bool ok = (i == 2 || i == 5) ? c == kNonDropSeparator
                    : i == 8           ? c == kNonDropSeparator || c == kDropSeparator
                                       : digitValue(text[i]) >= 0;
    if (!ok) return false;
  }
  return true;
}

bool TimecodeUtilities::timecodeIsDropFrame(const QString& timecode) {
  return timecode.size() > 8 && timecode.at(8) == QChar(kDropSeparator);
}

bool TimecodeUtilities::timecodeHasDropFrameIndicator(const QString& timecode) {
  return isValidTimeCode(timecode) && timecode.at(8) == QChar(kDropSeparator);
}

QString TimecodeUtilities::augmentTimecodeDropFrame(const QString& timecode, bool dropFrameStatus) {
  if (!isValidTimeCode(timecode)) return timecode;
  QString copy = timecode;
  copy[8] = QChar(separatorFor(dropFrameStatus));
  return copy;
}

QString TimecodeUtilities::formatTimeCodeSegmentFromInteger(int32_t value) { return segment(value); }

QString TimecodeUtilities::timecodeFromHours(int32_t hours, int32_t minutes, int32_t seconds, int32_t frames,
                                             bool dropFrame) {
  return assembled(hours, minutes, seconds, frames, separatorFor(dropFrame));
}

// ---- Timecodes to frame counts ----

// At a whole rate of 30 with the flag set this is the SMPTE 12M drop-frame
// count: two frame numbers dropped each minute except every tenth.
int32_t TimecodeUtilities::totalFramesInTimeCode(const QString& timecode, double frameRate, bool isDropFrame) {
  if (timecode.size() < kTimecodeLength) return 0;
  const Fields f = fieldsOf(timecode);
  double count = countAtRate(f, roundedToTwoDecimals(frameRate));
  if (isDropFrame) {
    const int32_t totalMinutes = 60 * f.hours + f.minutes;
    count -= 2 * totalMinutes;
    count += 2 * (totalMinutes / 10);
  }
  return truncatedCount(count);
}

int32_t TimecodeUtilities::totalFramesInTimeCode(const QString& timecode, int32_t frameRate) {
  if (timecode.size() < kTimecodeLength) return 0;
  return truncatedCount(countAtRate(fieldsOf(timecode), double(frameRate)));
}

int32_t TimecodeUtilities::framesRepresentedByTimecode(const QString& timecode, VideoFrameRate videoFrameRate) {
  if (!isValidTimeCode(timecode)) return 0;
  const double rate = roundedToTwoDecimals(numericRateForVideoFrameRate(videoFrameRate));
  return truncatedCount(countAtRate(fieldsOf(timecode), rate));
}

// ---- Distribution ----

int32_t TimecodeUtilities::framesRemainingAfterDistribution(int32_t frames, double framesPerMeasurment, int32_t* time) {
  int32_t units = 0, remainder = 0;
  distributeByRealRate(frames, framesPerMeasurment, units, remainder);
  if (time) *time = units;
  return remainder;
}

int32_t TimecodeUtilities::findTimeRepresentedByFrames(int32_t frames, int32_t framesPerMeasurment, int32_t* time) {
  int32_t units = 0, remainder = 0;
  distributeByWholeRate(frames, framesPerMeasurment, units, remainder);
  if (time) *time = units;
  return remainder;
}

// ---- Frame counts to timecodes ----

// The rate picks a code; the code's drop or non-drop partner picks the rate
// that counts: a 29.97 clip counts with 29.97 when drop frame and 30 when not.
std::optional<QString> TimecodeUtilities::timecodeFromFrames(int32_t frames, double frameRate, bool dropFrame) {
  VideoFrameRate code = videoFrameRateFromNumericRate(frameRate, 0);
  if (code == VideoFrameRateUndefined) return std::nullopt;
  code = dropFrame ? dropFrameRateForNonDropFrameRate(code) : nonDropFrameRateForDropFrameRate(code);
  return labelAtRealRate(frames, numericRateForVideoFrameRate(code, 0), separatorFor(dropFrame));
}

// Whole-rate counting. The drop flag relabels only the first frame of a
// minute that SMPTE drop frame skips (frame 00 becomes 02); frame 01 and the
// rest of the minute keep their plain labels.
QString TimecodeUtilities::createTimecodeFromFrames(int32_t frames, int32_t framesRate, bool dropFrame) {
  const char16_t separator = separatorFor(dropFrame);
  if (frames == 0) return zeroTimecode(separator);
  const int64_t perHour = int64_t(framesRate) * 3600;
  if (perHour > std::numeric_limits<int32_t>::max() || perHour < std::numeric_limits<int32_t>::min())
    return zeroTimecode(separator);
  int32_t hours = 0, minutes = 0, seconds = 0, rest = 0;
  if (!distributeByWholeRate(frames, int32_t(perHour), hours, rest) ||
      !distributeByWholeRate(rest, framesRate * 60, minutes, rest) ||
      !distributeByWholeRate(rest, framesRate, seconds, rest))
    return zeroTimecode(separator);
  if (dropFrame && rest == 0 && seconds == 0 && minutes > 0 && minutes % 10 != 0) rest = 2;
  return assembled(hours, minutes, seconds, rest, separator);
}

QString TimecodeUtilities::incrementTimecode(const QString& timecode, int32_t framesToStep, int32_t frameRate) {
  const bool dropFrame = timecodeIsDropFrame(timecode);
  const int64_t count = int64_t(totalFramesInTimeCode(timecode, frameRate)) + framesToStep;
  // A step past the 32-bit frame count is the one failure here.
  if (count > std::numeric_limits<int32_t>::max() || count < std::numeric_limits<int32_t>::min()) return timecode;
  return createTimecodeFromFrames(int32_t(count), frameRate, dropFrame);
}

// Labels counted field by field at the rate rounded to a whole number; the
// drop flag changes the separator only. A field that already stands at or
// past its limit rolls over at the first carry.
QStringList TimecodeUtilities::timecodeSeriesForStartTimecode(const QString& startTimecode, int32_t frameCount,
                                                              double frameRate, bool dropFrame) {
  QStringList series;
  if (frameCount <= 0) return series;
  const Fields start = fieldsOf(isValidTimeCode(startTimecode) ? startTimecode : defaultTimecode());
  const double wholeRate = std::round(frameRate);
  const char16_t separator = separatorFor(dropFrame);
  // 64-bit fields: a count of 2^31 added to a frames field of 99 stays exact.
  int64_t hours = start.hours, minutes = start.minutes, seconds = start.seconds, frames = start.frames;
  series.reserve(std::min(frameCount, int32_t(1) << 20));
  for (int32_t i = 0; i < frameCount; ++i) {
    series.append(assembled(hours, minutes, seconds, frames, separator));
    if (double(++frames) < wholeRate) continue;
    frames = 0;
    if (++seconds < 60) continue;
    seconds = 0;
    if (++minutes < 60) continue;
    minutes = 0;
    ++hours;
  }
  return series;
}

QStringList TimecodeUtilities::timecodeSeriesForFrames(int32_t frames, int32_t offset, double frameRate,
                                                       bool dropFrame) {
  QStringList series;
  if (frames <= 0) return series;
  const char16_t separator = separatorFor(dropFrame);
  series.reserve(std::min(frames, int32_t(1) << 20));
  for (int32_t i = 0; i < frames; ++i) series.append(labelAtRealRate(int64_t(offset) + i, frameRate, separator));
  return series;
}

// Only the frames field changes, scaled by the ratio of the nominal rates.
QString TimecodeUtilities::adjustTimecode(const QString& timecode, MovieRateDefinition fromRecordedRate,
                                          MovieRateDefinition toTimecodeRate) {
  if (!isValidTimeCode(timecode)) return timecode;
  const int32_t recorded = numericMovieRateFromRateDefinitions(fromRecordedRate);
  const int32_t target = numericMovieRateFromRateDefinitions(toTimecodeRate);
  if (recorded == target) return timecode;
  const int32_t frames = fieldAt(timecode.constData() + 9);
  const int32_t scaled = int32_t(double(target) / double(recorded) * frames);
  return timecode.left(9) + segment(scaled);
}

// Local wall-clock hour, minute and second; frames 00, always ":".
QString TimecodeUtilities::timecodeFromDate(const QDateTime& date) {
  const QTime time = date.toLocalTime().time();
  const QString timecode = segment(time.hour()) + QLatin1Char(':') + segment(time.minute()) + QLatin1Char(':') +
                           segment(time.second()) + QLatin1String(":00");
  return isValidTimeCode(timecode) ? timecode : defaultTimecode();
}

// "01020304" is four pairs in reverse order: 04:03:02:01.
std::optional<QString> TimecodeUtilities::reverseTimecodeString(const QString& text) {
  QString digits = text;
  digits.remove(QLatin1Char(':')).remove(QLatin1Char(';'));
  if (digits.size() != 8) return std::nullopt;
  return digits.mid(6, 2) + QLatin1Char(':') + digits.mid(4, 2) + QLatin1Char(':') + digits.mid(2, 2) +
         QLatin1Char(':') + digits.mid(0, 2);
}

// ---- One clip's frame labels ----

TimecodeUtilities::TimecodeUtilities() : TimecodeUtilities(30.0, defaultTimecode()) {}

TimecodeUtilities::TimecodeUtilities(double frameRate, const QString& startTimecode)
    : framesPerSecond_(roundedToTwoDecimals(frameRate)), startTimecode_(startTimecode) {
  // The code comes from the unrounded rate; 23.976, 29.97 and 59.94 label
  // with ";" whatever separator the start text has.
  const VideoFrameRate code = videoFrameRateFromNumericRate(frameRate, defaultScanType());
  isDropFrame_.store(videoFrameRateIsDropFrame(code), std::memory_order_relaxed);
  frameOffset_.store(framesRepresentedByTimecode(startTimecode_, code), std::memory_order_relaxed);
}

TimecodeUtilities::TimecodeUtilities(const TimecodeUtilities& other)
    : framesPerSecond_(other.framesPerSecond()),
      frameOffset_(other.frameOffset()),
      isDropFrame_(other.isDropFrame()),
      startTimecode_(other.startTimecode()) {}

TimecodeUtilities& TimecodeUtilities::operator=(const TimecodeUtilities& other) {
  if (this == &other) return *this;
  setFramesPerSecond(other.framesPerSecond());
  setFrameOffset(other.frameOffset());
  setIsDropFrame(other.isDropFrame());
  setStartTimecode(other.startTimecode());
  return *this;
}

QString TimecodeUtilities::startTimecode() const {
  QMutexLocker locker(&startTimecodeLock_);
  return startTimecode_;
}

void TimecodeUtilities::setStartTimecode(const QString& value) {
  QString copy = value;
  QMutexLocker locker(&startTimecodeLock_);
  startTimecode_.swap(copy);
  // The old text is released after the lock, in copy's destructor.
}

QString TimecodeUtilities::timecodeAtFrame(int32_t frame) const {
  return labelAtRealRate(int64_t(frame) + frameOffset(), framesPerSecond(), separatorFor(isDropFrame()));
}
