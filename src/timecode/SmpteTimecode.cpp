#include "timecode/SmpteTimecode.h"

#include <cmath>

#include "timecode/TimecodeUtilities.h"

namespace {

constexpr int64_t kMinutesPerDay = 24 * 60;
constexpr int64_t kLabelRateLimit = 1000;  // beyond any real timecode base

int64_t framesPerDay(int32_t nominal, int32_t dropped) {
  // Every minute but the 144 tenth ones loses its dropped numbers.
  return int64_t(nominal) * 86400 - int64_t(dropped) * (kMinutesPerDay - kMinutesPerDay / 10);
}

int field(const QString& text, int at) { return text.at(at).digitValue() * 10 + text.at(at + 1).digitValue(); }

// Two decimal digits of a field below 100 at text[at].
void putField(QChar* text, int at, int64_t value) {
  text[at] = QLatin1Char(char('0' + value / 10));
  text[at + 1] = QLatin1Char(char('0' + value % 10));
}

}  // namespace

int32_t SmpteTimecode::nominalRate(double rate) {
  if (!std::isfinite(rate) || rate < 0.5 || rate >= kLabelRateLimit) return 0;
  return static_cast<int32_t>(std::lround(rate));
}

int32_t SmpteTimecode::droppedPerMinute(int32_t nominalRate, bool dropFrame) {
  return dropFrame && nominalRate > 0 && nominalRate % 30 == 0 ? nominalRate / 15 : 0;
}

bool SmpteTimecode::clipIsDropFrame(bool dropFlag, const QString& startTimecode, double rate) {
  const bool said = dropFlag || TimecodeUtilities::timecodeHasDropFrameIndicator(startTimecode);
  return droppedPerMinute(nominalRate(rate), said) > 0;
}

std::optional<QString> SmpteTimecode::labelForFrameNumber(int64_t frame, int32_t nominalRate, bool dropFrame) {
  if (nominalRate < 1 || nominalRate >= kLabelRateLimit) return std::nullopt;
  const int32_t dropped = droppedPerMinute(nominalRate, dropFrame);
  const int64_t day = framesPerDay(nominalRate, dropped);
  int64_t number = frame % day;
  if (number < 0) number += day;
  if (dropped > 0) {
    // Back from frame count to label numbers: each ten-minute block skips
    // nine minutes' dropped numbers, and within a block each minute after
    // the first starts past its own.
    const int64_t perMinute = int64_t(nominalRate) * 60 - dropped;
    const int64_t perTenMinutes = int64_t(nominalRate) * 600 - 9 * int64_t(dropped);
    const int64_t blocks = number / perTenMinutes;
    const int64_t rest = number % perTenMinutes;
    number += 9 * int64_t(dropped) * blocks;
    if (rest > dropped) number += int64_t(dropped) * ((rest - dropped) / perMinute);
  }
  const int64_t rate = nominalRate;
  const int64_t frames = number % rate;
  // A player labels every frame it shows: the text is written in place.
  // Hours stay below 24 and frames below 100 only at bases up to 100.
  if (rate > 100) {
    return QStringLiteral("%1:%2:%3%4%5")
        .arg(number / (rate * 3600), 2, 10, QLatin1Char('0'))
        .arg(number / (rate * 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(number / rate % 60, 2, 10, QLatin1Char('0'))
        .arg(dropped > 0 ? QLatin1Char(';') : QLatin1Char(':'))
        .arg(frames, 2, 10, QLatin1Char('0'));
  }
  QString label(11, Qt::Uninitialized);
  QChar* text = label.data();
  putField(text, 0, number / (rate * 3600));
  text[2] = QLatin1Char(':');
  putField(text, 3, number / (rate * 60) % 60);
  text[5] = QLatin1Char(':');
  putField(text, 6, number / rate % 60);
  text[8] = dropped > 0 ? QLatin1Char(';') : QLatin1Char(':');
  putField(text, 9, frames);
  return label;
}

std::optional<int64_t> SmpteTimecode::frameNumberForLabel(const QString& timecode, int32_t nominalRate,
                                                          bool dropFrame) {
  if (nominalRate < 1 || nominalRate >= kLabelRateLimit || !TimecodeUtilities::isValidTimeCode(timecode))
    return std::nullopt;
  const int64_t hours = field(timecode, 0);
  const int64_t minutes = field(timecode, 3);
  const int64_t seconds = field(timecode, 6);
  int64_t frames = field(timecode, 9);
  const int32_t dropped = droppedPerMinute(nominalRate, dropFrame);
  const int64_t totalMinutes = hours * 60 + minutes;
  // A skipped number is no frame: it stands for the first that exists.
  if (dropped > 0 && seconds == 0 && frames < dropped && minutes % 10 != 0) frames = dropped;
  return (hours * 3600 + minutes * 60 + seconds) * nominalRate + frames -
         int64_t(dropped) * (totalMinutes - totalMinutes / 10);
}

SmpteTimecode::SmpteTimecode(double rate, const QString& startTimecode, bool dropFlag) {
  const int32_t nominal = nominalRate(rate);
  nominal_ = nominal > 0 ? nominal : 30;
  dropFrame_ = clipIsDropFrame(dropFlag, startTimecode, nominal_);
  startFrame_ = frameNumberForLabel(startTimecode, nominal_, dropFrame_).value_or(0);
}

QString SmpteTimecode::labelAtFrame(int64_t index) const {
  return labelForFrameNumber(startFrame_ + index, nominal_, dropFrame_).value_or(QString());
}
