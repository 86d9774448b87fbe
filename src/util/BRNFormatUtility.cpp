/*
 * Gathers the ASCII digits scattered through a text into one number: "1,024 KB" gives 1024.
 */
#include "util/BRNFormatUtility.h"

#include <limits>

int64_t BRNFormatUtility::decimalValueForText(const QString& text) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  int64_t value = 0;
  for (const QChar c : text) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) continue;
    const int digit = c.unicode() - u'0';
    // Testing before multiplying avoids signed overflow; once at kMax, the value stays there.
    value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
  }
  return value;
}
