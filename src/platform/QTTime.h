#pragma once

#include <cstdint>

// A movie time: a count of units of 1/timeScale seconds. The movie layer
// answers durations and positions in this form so that callers can keep the
// exact value a container stores (a 2997 time scale, a 90 kHz clock).
struct QTTime {
  static constexpr int32_t kIndefinite = 1;  // flags: no time is known

  int64_t timeValue = 0;
  int32_t timeScale = 0;
  int32_t flags = 0;

  static QTTime make(int64_t value, int32_t scale) { return QTTime{value, scale, 0}; }
  static QTTime indefinite() { return QTTime{0, 0, kIndefinite}; }

  bool isIndefinite() const { return (flags & kIndefinite) != 0 || timeScale <= 0; }
  double seconds() const { return isIndefinite() ? 0.0 : double(timeValue) / double(timeScale); }
  // The same instant in another time scale, rounded to the nearest unit.
  QTTime convertedToScale(int32_t scale) const;
  int64_t milliseconds() const { return convertedToScale(1000).timeValue; }

  // -1, 0 or 1, comparing instants exactly across time scales.
  static int compare(const QTTime& a, const QTTime& b);
  friend bool operator==(const QTTime& a, const QTTime& b) { return compare(a, b) == 0; }
  friend bool operator<(const QTTime& a, const QTTime& b) { return compare(a, b) < 0; }
  // The sum, in this time's scale when both share it, else in the finer one.
  QTTime operator+(const QTTime& other) const;
};
