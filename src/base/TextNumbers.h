#pragma once

#include <QStringView>

#include <optional>

// Numbers at the start of short texts (timecode fields, parts of clip names),
// read the way the recognisers always have: leading blanks, an optional sign,
// then decimal digits; 0 when there are none or when the number does not fit
// an int.
class TextNumbers {
 public:
  enum class Digits {
    Ascii,    // only '0' to '9'
    Unicode,  // any decimal digit (typed timecode text may use other scripts)
  };
  static int leadingInteger(QStringView text, Digits digits = Digits::Ascii);
  // The decimal number a rate text starts with, after leading blanks:
  // digits, then optionally a point and more digits ("29.97p" is 29.97,
  // "25" is 25, "5994" is 5994). None when the text starts with no digit.
  static std::optional<double> leadingDecimal(QStringView text);
};
