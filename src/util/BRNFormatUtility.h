#pragma once

#include <QString>

#include <cstdint>

class BRNFormatUtility {
 public:
  // The decimal digits of the text, in order, read as one number; 0 when
  // there are none. A value past the 64-bit range stays at the largest value.
  static int64_t decimalValueForText(const QString& text);
};
