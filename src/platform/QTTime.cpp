#include "platform/QTTime.h"

#include <algorithm>

extern "C" {
#include <libavutil/mathematics.h>
}

QTTime QTTime::convertedToScale(int32_t scale) const {
  if (isIndefinite() || scale <= 0) return indefinite();
  if (scale == timeScale) return *this;
  const auto rounding = static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX);
  return make(av_rescale_rnd(timeValue, scale, timeScale, rounding), scale);
}

int QTTime::compare(const QTTime& a, const QTTime& b) {
  if (a.isIndefinite() || b.isIndefinite()) {
    if (a.isIndefinite() && b.isIndefinite()) return 0;
    return a.isIndefinite() ? 1 : -1;  // an unknown time sorts after every known one
  }
  return av_compare_ts(a.timeValue, AVRational{1, a.timeScale}, b.timeValue, AVRational{1, b.timeScale});
}

QTTime QTTime::operator+(const QTTime& other) const {
  if (isIndefinite() || other.isIndefinite()) return indefinite();
  if (other.timeScale == timeScale) return make(timeValue + other.timeValue, timeScale);
  // In the finer of the two scales, so that neither side is rounded more than needed.
  const int32_t scale = std::max(timeScale, other.timeScale);
  return make(convertedToScale(scale).timeValue + other.convertedToScale(scale).timeValue, scale);
}
