#include <gtest/gtest.h>

#include <QString>

#include "base/TextNumbers.h"

namespace {

struct Case {
  const char16_t* text;
  int ascii;    // Digits::Ascii
  int unicode;  // Digits::Unicode
};

TEST(TextNumbers, LeadingIntegerTable) {
  const Case cases[] = {
      {u"", 0, 0},
      {u"12", 12, 12},
      {u"  7x", 7, 7},
      {u"\t+42;", 42, 42},
      {u"-09", -9, -9},
      {u"-", 0, 0},
      {u"+ 3", 0, 0},
      {u"abc12", 0, 0},
      {u"007", 7, 7},
      {u"2147483647", 2147483647, 2147483647},
      {u"-2147483648", -2147483647 - 1, -2147483647 - 1},
      {u"2147483648", 0, 0},  // does not fit: none, as QString::toInt answers
      {u"99999999999999999999", 0, 0},
      {u"\u0661\u0662", 0, 12},  // Arabic-Indic digits
      {u"1\u0662", 1, 12},
      {u"\u00a03", 3, 3},  // a no-break space is a blank
  };
  for (const Case& c : cases) {
    const QString text = QString::fromUtf16(c.text);
    EXPECT_EQ(TextNumbers::leadingInteger(text), c.ascii) << text.toStdString();
    EXPECT_EQ(TextNumbers::leadingInteger(text, TextNumbers::Digits::Unicode), c.unicode) << text.toStdString();
  }
}

}  // namespace
