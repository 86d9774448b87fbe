#pragma once

#include <QStringView>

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
};
