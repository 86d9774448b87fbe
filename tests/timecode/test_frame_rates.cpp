// Frame-rate codes: every row of the VideoFrameRate and MovieRateDefinition
// tables, the number and text conversions and the two-decimal rule.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>

#include "timecode/TimecodeTestPrinting.h"
#include "timecode/TimecodeUtilities.h"

using TC = TimecodeUtilities;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Expected answers for one code. fieldRate and frameRate differ just for the interlaced codes, as
// with code 4: 50 fields but 25 frames. Codes are plain integers so that rows can also hold values
// past the enum's names.
struct CodeRow {
  uint32_t code;
  double fieldRate;
  double frameRate;
  bool drop;
  bool interlaced;
  bool progressive;
  uint32_t dropPartner;
  uint32_t nonDropPartner;
  uint32_t progressiveEquivalent;
  uint32_t interlacedEquivalent;
  uint32_t palEquivalent;
  int32_t oldCode;
};

// The codes 0..10 as the rate table gives them, and codes past the table:
// no rate, no flags, partners and progressive map to themselves, interlaced
// and PAL maps answer "no match", no older code.
const CodeRow kCodes[] = {
    {0, 24, 24, false, false, true, 1, 0, 0, 10, 2, 103},
    {1, 23.976, 23.976, true, false, true, 1, 0, 1, 10, 2, 107},
    {2, 25, 25, false, false, true, 2, 2, 2, 10, 2, 102},
    {3, 25, 25, false, false, true, 3, 3, 3, 4, 10, 111},
    {4, 50, 25, false, true, false, 4, 4, 3, 4, 10, 109},
    {5, 29.97, 29.97, true, false, true, 5, 6, 5, 7, 10, 100},
    {6, 30, 30, false, false, true, 5, 6, 6, 10, 10, 101},
    {7, 59.94, 29.97, true, true, false, 7, 9, 5, 7, 10, 104},
    {8, 50, 50, false, false, true, 8, 8, 8, 10, 10, 105},
    {9, 60, 60, false, false, true, 7, 9, 9, 10, 10, 113},
    {10, 0, 0, false, false, false, 10, 10, 10, 10, 10, 106},
    {11, 0, 0, false, false, false, 11, 11, 11, 10, 10, 107},
    {0xFFFFFFFFu, 0, 0, false, false, false, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 10, 10, 107},
};

TEST(VideoFrameRate, EveryCodeHasTheRatesFlagsAndEquivalentsOfTheTable) {
  for (const CodeRow& row : kCodes) {
    SCOPED_TRACE(row.code);
    // The cast lets 11 and 0xFFFFFFFF reach the functions, which must answer for them as the
    // table's last rows say.
    const auto code = VideoFrameRate(row.code);
    EXPECT_EQ(TC::numericRateForVideoFrameRate(code), row.fieldRate);
    EXPECT_EQ(TC::numericRateForVideoFrameRate(code, 0), row.fieldRate);
    // View type 1 alone asks for frames. The default, 0 and the unknown value 2 all give the field
    // rate, so code 7 answers 59.94 three times and 29.97 here.
    EXPECT_EQ(TC::numericRateForVideoFrameRate(code, 1), row.frameRate);
    EXPECT_EQ(TC::numericRateForVideoFrameRate(code, 2), row.fieldRate);
    EXPECT_EQ(TC::frameRateIsDrop(code), row.drop);
    EXPECT_EQ(TC::videoFrameRateIsDropFrame(code), row.drop);
    EXPECT_EQ(TC::videoFrameRateIsInterlaced(code), row.interlaced);
    EXPECT_EQ(TC::videoFrameRateIsProgressive(code), row.progressive);
    // A code that is already on the asked side maps to itself: 6 (30) gives 5 (29.97), and 5 stays
    // 5. The partner of 9 (60) is 7, so this step can also turn a progressive code into an
    // interlaced one.
    EXPECT_EQ(TC::dropFrameRateForNonDropFrameRate(code), row.dropPartner);
    EXPECT_EQ(TC::nonDropFrameRateForDropFrameRate(code), row.nonDropPartner);
    EXPECT_EQ(TC::progressiveEquivalentForVideoFrameRate(code), row.progressiveEquivalent);
    // 10 stands for "no match" here and in the PAL map, whereas the progressive map hands an
    // unknown code back unchanged. Code 3 gives 4, but code 2, with the same rate of 25, gives 10.
    EXPECT_EQ(TC::interlacedEquivalentForVideoFrameRate(code), row.interlacedEquivalent);
    EXPECT_EQ(TC::palEquivalentForVideoFrameRate(code), row.palEquivalent);
    EXPECT_EQ(TC::convertVideoFrameRateDefinitionToOld(code), row.oldCode);
    // Frame view swaps an interlaced code for its progressive twin.
    EXPECT_EQ(TC::videoFrameRateEquivalentForFrameRate(code, 1), row.interlaced ? row.progressiveEquivalent : row.code);
    EXPECT_EQ(TC::videoFrameRateEquivalentForFrameRate(code, 0), row.code);
  }
}

// The comparisons are exact on purpose. 30000/1001 is about 29.97003, so a tolerance wide enough
// to accept it would no longer tell the decimal from the rational.
TEST(VideoFrameRate, RatesAreTheWrittenDecimalsNotRationals) {
  EXPECT_EQ(TC::numericRateForVideoFrameRate(VideoFrameRate29_97), 29.97);
  EXPECT_NE(TC::numericRateForVideoFrameRate(VideoFrameRate29_97), 30000.0 / 1001.0);
  EXPECT_EQ(TC::numericRateForVideoFrameRate(VideoFrameRate23_976), 23.976);
  EXPECT_EQ(TC::numericRateForVideoFrameRate(VideoFrameRate59_94i), 59.94);
}

TEST(VideoFrameRate, CodeListsAreFreshAndInOrder) {
  using L = QList<VideoFrameRate>;
  // List equality includes the order. Code 10 is left out, and the ten codes listed here are split
  // twice below: 3 drop and 7 non-drop, then 2 interlaced and 8 progressive.
  EXPECT_EQ(TC::allDefinedVideoFrameRates(),
            (L{VideoFrameRate(0), VideoFrameRate(1), VideoFrameRate(2), VideoFrameRate(3), VideoFrameRate(4),
               VideoFrameRate(5), VideoFrameRate(6), VideoFrameRate(7), VideoFrameRate(8), VideoFrameRate(9)}));
  EXPECT_EQ(TC::dropFrameVideoFrameRates(), (L{VideoFrameRate23_976, VideoFrameRate29_97, VideoFrameRate59_94i}));
  EXPECT_EQ(TC::nonDropFrameVideoFrameRates(),
            (L{VideoFrameRate24, VideoFrameRatePAL, VideoFrameRate25, VideoFrameRate50i, VideoFrameRate30,
               VideoFrameRate50, VideoFrameRate60}));
  EXPECT_EQ(TC::interlacedVideoFrameRates(), (L{VideoFrameRate50i, VideoFrameRate59_94i}));
  EXPECT_EQ(TC::progressiveVideoFrameRates(),
            (L{VideoFrameRate24, VideoFrameRate23_976, VideoFrameRatePAL, VideoFrameRate25, VideoFrameRate29_97,
               VideoFrameRate30, VideoFrameRate50, VideoFrameRate60}));
  EXPECT_EQ(TC::palVideoFrameRates(), (L{VideoFrameRatePAL}));
  // Emptying a returned list must not change the next answer, so the second call has to give three
  // codes again.
  QList<VideoFrameRate> mine = TC::dropFrameVideoFrameRates();
  mine.clear();
  EXPECT_EQ(TC::dropFrameVideoFrameRates().size(), 3);
  EXPECT_EQ(TC::defaultScanType(), 0u);
  EXPECT_EQ(TC::defaultViewType(), 0u);
}

// Expected codes for one rate number. Scan type 1 changes the answer just for rates taken as 50 or
// 60: 50.0 gives 4 instead of 8, and 60.0 gives 7 instead of 9.
struct NumericRow {
  double rate;
  uint32_t forDouble;    // frameRateForDouble
  uint32_t progressive;  // videoFrameRateFromNumericRate, scan type 0
  uint32_t interlaced;   // scan type 1
};

const NumericRow kNumericRates[] = {
    {23.976, 1, 1, 1},
    {23.98, 1, 1, 1},
    {23.975, 1, 1, 1},
    {24000.0 / 1001.0, 1, 1, 1},
    {23.97, 10, 10, 10},  // r is 23.97 and x is not above 23.97
    {23.99, 10, 10, 10},
    {24.0, 0, 0, 0},
    {24.004, 0, 0, 0},
    {25.0, 3, 3, 3},  // never the PAL code 2
    {29.97, 5, 5, 5},
    {30000.0 / 1001.0, 5, 5, 5},
    {29.97002997, 5, 5, 5},
    {29.965, 5, 5, 5},  // r is 29.96, the window catches it
    {29.96, 10, 10, 10},
    {29.98, 10, 10, 10},
    {30.0, 6, 6, 6},
    {29.996, 6, 6, 6},  // r is 30.00
    {50.0, 8, 8, 4},
    {49.995, 10, 10, 10},  // r is 49.99
    {59.94, 7, 7, 7},
    {59.94005994, 7, 7, 7},
    {60000.0 / 1001.0, 7, 7, 7},
    {59.93, 10, 10, 10},
    {59.95, 10, 10, 10},
    {60.0, 9, 9, 7},
    {59.996, 9, 9, 7},
    {15.0, 10, 10, 10},
    {12.5, 10, 10, 10},
    {0.0, 10, 10, 10},
    {-30.0, 10, 10, 10},
    {-29.97, 10, 10, 10},
    {kNaN, 10, 10, 10},
    {kInf, 10, 10, 10},
    {-kInf, 10, 10, 10},
    {1e300, 10, 10, 10},
};

TEST(VideoFrameRate, RateNumbersGiveTheirCodesInTestOrder) {
  for (const NumericRow& row : kNumericRates) {
    SCOPED_TRACE(row.rate);
    EXPECT_EQ(TC::frameRateForDouble(row.rate), row.forDouble);
    EXPECT_EQ(TC::videoFrameRateFromNumericRate(row.rate, 0), row.progressive);
    EXPECT_EQ(TC::videoFrameRateFromNumericRate(row.rate, 1), row.interlaced);
    // Only scan type 1 means interlaced.
    EXPECT_EQ(TC::videoFrameRateFromNumericRate(row.rate, 2), row.progressive);
  }
  // The clip loader's drop question for a 23.976 clip.
  EXPECT_TRUE(TC::frameRateIsDrop(TC::frameRateForDouble(23.976)));
}

// Expected codes for one text, first without a scan type, then for types 0 and 1. "59.94" gives 7
// by default, 5 as progressive and 7 as interlaced.
struct DescriptionRow {
  const char* text;  // nullptr: a null text
  uint32_t code;
  uint32_t progressive;  // scan type 0
  uint32_t interlaced;   // scan type 1
};

// Outer white space is ignored, but a leading letter is not, so "x60" has no code. A trailing "i"
// has no effect: "60i" answers like "60". With scan type 1, the text "60" gives 10, where the
// number 60.0 gives 7 in the table above.
const DescriptionRow kDescriptions[] = {
    {"29.97", 5, 5, 7}, {" 29.97 ", 5, 5, 7},  {"\t29.97\n", 5, 5, 7}, {"6", 10, 10, 10},   {" 6 ", 10, 10, 10},
    {"60i", 9, 9, 10},  {"60", 9, 9, 10},      {"59.94", 7, 5, 7},     {"5994", 7, 5, 7},   {"59.94i", 7, 5, 7},
    {"50", 8, 8, 10},  // 50p has no interlaced twin
    {"50i", 8, 8, 10},  {"30", 6, 6, 10},      {"29", 5, 5, 7},        {"25", 3, 3, 4},     {"25.00", 3, 3, 4},
    {"24", 0, 0, 10},   {"23.976", 1, 1, 10},  {"23", 1, 1, 10},       {"15", 10, 10, 10},  {"abc", 10, 10, 10},
    {"", 10, 10, 10},   {nullptr, 10, 10, 10}, {"2", 10, 10, 10},      {"x60", 10, 10, 10},
};

TEST(VideoFrameRate, DescriptionsDecideByTheirFirstTwoCharacters) {
  for (const DescriptionRow& row : kDescriptions) {
    // Keeps the null text apart from the empty one, so that both inputs are tried.
    const QString text = row.text ? QString::fromLatin1(row.text) : QString();
    SCOPED_TRACE(row.text ? row.text : "(null)");
    EXPECT_EQ(TC::videoFrameRateFromFrameRateDescription(text), row.code);
    EXPECT_EQ(TC::videoFrameRateFromFrameRateDescription(text, 0), row.progressive);
    EXPECT_EQ(TC::videoFrameRateFromFrameRateDescription(text, 1), row.interlaced);
    // A scan type other than 0 and 1 leaves the code as the text gives it.
    EXPECT_EQ(TC::videoFrameRateFromFrameRateDescription(text, 7), row.code);
  }
}

// Expected conversions of one older code: to a VideoFrameRate, to a whole number and to a text.
struct MovieRateRow {
  int32_t code;
  uint32_t videoFrameRate;
  int32_t numeric;
  const char* text;
};

// The three columns come from separate conversions and need not agree. Code 111 maps to 3, a rate
// of 25, yet its number is 30 and its text "30"; code 109 gives the number 50 but the text "25".
// Don't derive one column from another when changing a row.
const MovieRateRow kMovieRates[] = {
    {100, 5, 30, "2997"},
    {101, 6, 30, "2997"},
    {102, 2, 25, "25"},
    {103, 0, 24, "24"},
    {104, 7, 60, "5994"},
    {105, 8, 50, "50"},
    {106, 10, 30, "30"},
    {107, 10, 30, "30"},
    {108, 7, 60, "5994"},
    {109, 4, 50, "25"},
    {110, 6, 30, "30"},
    {111, 3, 30, "30"},
    {112, 0, 24, "30"},
    {113, 9, 60, "30"},
    // Any other code.
    {99, 10, 30, "30"},
    {114, 10, 30, "30"},
    {0, 10, 30, "30"},
    {-1, 10, 30, "30"},
    {std::numeric_limits<int32_t>::min(), 10, 30, "30"},
    {std::numeric_limits<int32_t>::max(), 10, 30, "30"},
};

TEST(MovieRateDefinition, EveryOlderCodeConvertsAsTheTableGives) {
  for (const MovieRateRow& row : kMovieRates) {
    SCOPED_TRACE(row.code);
    EXPECT_EQ(TC::convertOldFrameRateDefinition(row.code), row.videoFrameRate);
    EXPECT_EQ(TC::numericMovieRateFromRateDefinitions(row.code), row.numeric);
    EXPECT_EQ(TC::movieRateFromRateDefinition(row.code), QString::fromLatin1(row.text));
  }
}

TEST(MovieRateDefinition, ListsDefaultAndTheWayBack) {
  EXPECT_EQ(TC::defaultFramerateDefinition(), 110);
  // The order is part of the expectation, with 101 ahead of 100. This list is shorter than the
  // next one, which also holds 106, 108, 109 and 111 to 113; 107 is in neither.
  EXPECT_EQ(TC::allDefinedMovieRates(), (QList<int32_t>{101, 100, 110, 102, 103, 104, 105}));
  EXPECT_EQ(TC::allDefinedOldFrameRates(),
            (QList<int32_t>{100, 101, 102, 103, 106, 104, 105, 108, 109, 110, 111, 112, 113}));
  // The way back walks the old list in order: every answer other than 107
  // converts to the asked code again, and no older code converts to 1.
  for (uint32_t code = 0; code <= 10; ++code) {
    // Where several older codes share a rate, the first in the list wins. Both 101 and 110 convert
    // to 6, so 6 goes back to 101; both 104 and 108 convert to 7, so 7 goes back to 104.
    const int32_t old = TC::convertVideoFrameRateDefinitionToOld(VideoFrameRate(code));
    if (old != 107) {
      EXPECT_EQ(TC::convertOldFrameRateDefinition(old), code);
    }
  }
  // 107 converts to 10, so 23.976 doesn't survive a trip through the older codes.
  EXPECT_EQ(TC::convertVideoFrameRateDefinitionToOld(VideoFrameRate23_976), 107);
}

// A number in the form a caller may hold it, and the older code expected for it.
struct NumberRow {
  QVariant number;
  int32_t code;
};

// The text of the number decides, not its value: 29.97 and 2997 both start with "29" and give 101,
// while -29.97 starts with "-2" and gives 107. 107 is also the answer for 30, 60, a single digit
// and an empty variant.
TEST(MovieRateDefinition, NumbersDecideByTheFirstTwoCharactersOfTheirText) {
  const NumberRow rows[] = {
      {QVariant(30), 107},     {QVariant(30.0), 107},       {QVariant(29.97), 101}, {QVariant(5), 107},
      {QVariant(23.976), 103}, {QVariant(24), 103},         {QVariant(25.0), 102},  {QVariant(50), 105},
      {QVariant(59.94), 104},  {QVariant(60), 107},         {QVariant(2997), 101},  {QVariant(-29.97), 107},
      {QVariant(29.97f), 101}, {QVariant(qint64(25)), 102}, {QVariant(), 107},      {QVariant(1e300), 107},
  };
  for (const NumberRow& row : rows) {
    SCOPED_TRACE(qPrintable(row.number.toString()));
    EXPECT_EQ(TC::movieRateFromNumber(row.number), row.code);
  }
}

// Expected codes for one text with the drop flag set and cleared.
struct StringRow {
  const char* text;
  int32_t drop;
  int32_t nonDrop;
};

// The flag matters just for 29.97 and 2997, which give 100 with drop and 101 without. Unlike the
// number 30 above, the text "30" has a code of its own, 110. A match may sit anywhere in the text,
// so "2500" holds both "25" and "50", and the order of the tests decides.
TEST(MovieRateDefinition, TextsDecideByTheFirstSubstringFoundInTestOrder) {
  const StringRow rows[] = {
      {"2500", 102, 102},  // "25" is tested before "50"
      {"23.976", 103, 103}, {"60", 107, 107},        {"29.97", 100, 101}, {"2997", 100, 101},  {"30", 110, 110},
      {"50", 105, 105},     {"50i", 105, 105},       {"5994", 104, 104},  {"59.94", 104, 104}, {"24", 103, 103},
      {"25p", 102, 102},    {"29.97 fps", 100, 101}, {"", 107, 107},      {"fast", 107, 107},
  };
  for (const StringRow& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(TC::movieRateFromString(QString::fromLatin1(row.text), true), row.drop);
    EXPECT_EQ(TC::movieRateFromString(QString::fromLatin1(row.text), false), row.nonDrop);
  }
  EXPECT_EQ(TC::movieRateFromString(QString(), true), 107);
}

// "%.2f" and back, as the C library does it.
double printedAndReadBack(double value) {
  // The longest finite double prints 309 digits before the point; with sign, point, two decimals
  // and the terminator that is 314 characters, so nothing is cut off.
  char text[512];
  std::snprintf(text, sizeof text, "%.2f", value);
  return std::strtod(text, nullptr);
}

// Compares bit patterns, except that any two NaNs count as equal whatever their payload.
bool sameDouble(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::memcmp(&a, &b, sizeof a) == 0;  // also tells -0.0 from 0.0
}

// The instance's framesPerSecond is the one public face of the two-decimal
// rule.
double twoDecimals(double value) { return TimecodeUtilities(value, TC::defaultTimecode()).framesPerSecond(); }

TEST(TwoDecimalRule, TableOfRoundings) {
  // The expected values are doubles too. At 1e15 neighbouring doubles lie 0.125 apart, so the
  // printed .12 reads back as .125 and the input comes out unchanged.
  const struct {
    double in;
    double out;
  } rows[] = {
      {23.976, 23.98},
      {29.97002997, 29.97},
      {59.94005994, 59.94},
      {25.0, 25.0},
      {0.125, 0.12},  // exactly halfway in binary: half to even
      {0.375, 0.38},
      {2.675, 2.67},  // 2.675 is a little below in binary
      {1.005, 1.0},
      {-0.001, -0.0},
      {-29.975, -29.98},
      {1e15 + 0.125, 1e15 + 0.125},
      {123456789.125, 123456789.12},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.in);
    // EXPECT_EQ would accept 0.0 for the -0.0 row; sameDouble doesn't.
    EXPECT_TRUE(sameDouble(twoDecimals(row.in), row.out)) << twoDecimals(row.in);
    // Checks the table's input against the C library as well, so a wrong expectation in a row
    // shows up as a disagreement between the two lines.
    EXPECT_TRUE(sameDouble(twoDecimals(row.in), printedAndReadBack(row.in)));
  }
  // NaN is unequal to itself, so it needs isnan rather than EXPECT_EQ.
  EXPECT_TRUE(std::isnan(twoDecimals(kNaN)));
  EXPECT_EQ(twoDecimals(kInf), kInf);
  EXPECT_EQ(twoDecimals(-kInf), -kInf);
}

TEST(TwoDecimalRule, AgreesWithPrintfAndStrtodEverywhere) {
  // The fixed seed repeats the same inputs on each run with the same standard library, so a
  // reported mismatch can be reproduced.
  std::mt19937_64 random(20240611);
  std::uniform_real_distribution<double> rates(0.0, 240.0);
  std::uniform_int_distribution<int> hundredths(-100000, 100000);
  std::uniform_int_distribution<int> exponents(-30, 80);
  int mismatches = 0;
  double first = 0;
  // Counts mismatches and keeps the first input instead of failing at once, so a broken rule gives
  // one message rather than up to hundreds of thousands. The counter is raised only when the
  // comparison fails, because && stops before it otherwise.
  const auto check = [&](double x) {
    if (!sameDouble(twoDecimals(x), printedAndReadBack(x)) && mismatches++ == 0) first = x;
  };
  for (int i = 0; i < 100000; ++i) {
    check(rates(random));
    // Values at and next to the halfway points k + 0.005.
    const double half = (hundredths(random) + 0.5) / 100.0;
    // A draw of 2997 gives 29.975. The nearest double may lie just above or below the true halfway
    // point, so its two neighbours are checked as well: a rule that rounds the decimal value
    // instead of the stored one would go wrong here.
    check(half);
    check(std::nextafter(half, kInf));
    check(std::nextafter(half, -kInf));
    // Every scale, both signs, across the fast path's limit.
    check(std::ldexp(rates(random), exponents(random)) * (i % 2 ? 1 : -1));
  }
  // Walks 256 values across 2^43. The step is 1/32, which doubles of this size hold exactly, so
  // the loop variable gathers no rounding error.
  for (double x = 0x1p43 - 4; x < 0x1p43 + 4; x += 0.03125) check(x);
  EXPECT_EQ(mismatches, 0) << "first at " << first;
}

}  // namespace
