#include <gtest/gtest.h>

#include <QString>

#include <optional>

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

// The rate texts recognisers answer: the camera's own ("59.94i", "23.98p")
// or a measured rate ("25.00").
TEST(TextNumbers, LeadingDecimalOfRateTexts) {
  struct Rate {
    const char16_t* text;
    std::optional<double> value;
  };
  const Rate cases[] = {
      {u"29.97", 29.97}, {u"59.94i", 59.94}, {u"23.98p", 23.98}, {u"25", 25.0},  {u" 50.00 ", 50.0},
      {u"5994", 5994.0}, {u"30.", 30.0},     {u"29.97.5", 29.97}, {u"", std::nullopt}, {u".5", std::nullopt},
      {u"p25", std::nullopt}, {u"-25", std::nullopt}, {u"\u0662\u0665", std::nullopt},
  };
  for (const Rate& c : cases) {
    const QString text = QString::fromUtf16(c.text);
    EXPECT_EQ(TextNumbers::leadingDecimal(text), c.value) << text.toStdString();
  }
}

}  // namespace
