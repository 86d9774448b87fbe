/*
 * Reads a number from the front of a text and ignores what follows it. Both readers skip leading
 * blanks and then scan digits by index, but only the integer reader takes a sign.
 */
#include "base/TextNumbers.h"

#include <QString>

#include <limits>

std::optional<double> TextNumbers::leadingDecimal(QStringView text) {
  qsizetype start = 0;
  while (start < text.size() && text[start].isSpace()) ++start;
  const auto digit = [&](qsizetype at) { return at < text.size() && text[at] >= u'0' && text[at] <= u'9'; };
  qsizetype end = start;
  while (digit(end)) ++end;
  // A digit must come first, so ".5" and "-3" both give none.
  if (end == start) return std::nullopt;
  if (end < text.size() && text[end] == u'.') {
    ++end;
    while (digit(end)) ++end;
  }
  bool ok = false;
  const double value = text.sliced(start, end - start).toString().toDouble(&ok);
  return ok ? std::optional<double>(value) : std::nullopt;
}

int TextNumbers::leadingInteger(QStringView text, Digits digits) {
  qsizetype i = 0;
  while (i < text.size() && text[i].isSpace()) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) negative = text[i++] == QLatin1Char('-');
  const auto digitAt = [&](qsizetype at) -> int {
    const QChar c = text[at];
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) return c.unicode() - '0';
    return digits == Digits::Unicode && c.isDigit() ? c.digitValue() : -1;
  };
  // Accumulated as a negative number, so that INT_MIN fits too.
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    const int digit = digitAt(i);
    if (digit < 0) break;
    value = value * 10 - digit;
    // Checked after each digit, so a long run of digits stops here well before the 64-bit value
    // could overflow.
    if (value < int64_t(std::numeric_limits<int>::min())) return 0;
  }
  // "-2147483648" fits an int, but its positive counterpart is one too large and gives 0.
  if (!negative && value == int64_t(std::numeric_limits<int>::min())) return 0;
  return int(negative ? value : -value);
}
