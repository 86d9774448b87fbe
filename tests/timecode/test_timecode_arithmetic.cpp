// Timecode texts and arithmetic: validation, the segment format, frame counts
// both ways by real and whole rates, stepping, series, rate adjustment, dates,
// reversed fields, and the instance that labels one clip's frames.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>
#include <atomic>
#include <limits>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "timecode/TimecodeTestPrinting.h"
#include "timecode/TimecodeUtilities.h"

using TC = TimecodeUtilities;

namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

QString q(const char* text) { return text ? QString::fromUtf8(text) : QString(); }

// nullptr: no text at all.
std::optional<QString> optionalText(const char* text) { return text ? std::optional<QString>(q(text)) : std::nullopt; }

TEST(TimecodeText, FreshAndDefaultTimecodes) {
  EXPECT_EQ(TC::defaultTimecode(), q("00:00:00:00"));
  EXPECT_EQ(TC::freshNonDropFrameTimecode(), q("00:00:00:00"));
  EXPECT_EQ(TC::freshDropFrameTimecode(), q("00:00:00;00"));
}

struct ValidityRow {
  const char* text;
  bool valid;
  bool dropSeparator;  // timecodeIsDropFrame: ";" at position 8, nothing else checked
  bool dropIndicator;  // timecodeHasDropFrameIndicator: valid and ";"
};

TEST(TimecodeText, ValidationAndDropFrameIndicator) {
  const ValidityRow rows[] = {
      {"00:00:00;00", true, true, true},
      {"12:34:56:12", true, false, false},
      {"99:99:99:99", true, false, false},  // no range check
      {"12:34:56.12", false, false, false},
      {"1:34:56:12", false, false, false},
      {"12;34:56:12", false, false, false},
      {"12:34;56:12", false, false, false},
      {"12:34:56:1a", false, false, false},
      {"12:34:56;1a", false, true, false},
      {"12:34:56:123", false, false, false},
      {"12:34:56;12 ", false, true, false},
      {"12:34:56;", false, true, false},
      {"12:34:56", false, false, false},
      {" 2:34:56:12", false, false, false},
      {"\xd9\xa1\xd9\xa2:34:56:12", false, false, false},  // Arabic-Indic digits are not ASCII digits
      {"", false, false, false},
      {nullptr, false, false, false},
  };
  for (const ValidityRow& row : rows) {
    SCOPED_TRACE(row.text ? row.text : "(null)");
    EXPECT_EQ(TC::isValidTimeCode(q(row.text)), row.valid);
    EXPECT_EQ(TC::timecodeIsValid(q(row.text)), row.valid);
    EXPECT_EQ(TC::timecodeIsDropFrame(q(row.text)), row.dropSeparator);
    EXPECT_EQ(TC::timecodeHasDropFrameIndicator(q(row.text)), row.dropIndicator);
  }
}

TEST(TimecodeText, SeparatorIsForcedOnValidTextsOnly) {
  const struct {
    const char* in;
    bool drop;
    const char* out;
  } rows[] = {
      {"01:02:03:04", true, "01:02:03;04"},
      {"01:02:03;04", true, "01:02:03;04"},
      {"01:02:03;04", false, "01:02:03:04"},
      {"01:02:03:04", false, "01:02:03:04"},
      {"1:02:03:04", true, "1:02:03:04"},
      {"01:02:03.04", true, "01:02:03.04"},
      {"", true, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.in);
    EXPECT_EQ(TC::augmentTimecodeDropFrame(q(row.in), row.drop), q(row.out));
    EXPECT_EQ(TC::forceTimecodeToMatchDropFrameFormat(q(row.in), row.drop), q(row.out));
  }
  EXPECT_TRUE(TC::augmentTimecodeDropFrame(QString(), true).isNull());
}

TEST(TimecodeText, SegmentFormatAndAssembly) {
  const struct {
    int32_t value;
    const char* text;
  } rows[] = {{0, "00"},
              {7, "07"},
              {9, "09"},
              {10, "10"},
              {45, "45"},
              {99, "99"},
              {100, "100"},
              {123, "123"},
              {-5, "0-5"},
              {kMax, "2147483647"},
              {kMin, "0-2147483648"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.value);
    EXPECT_EQ(TC::formatTimeCodeSegmentFromInteger(row.value), q(row.text));
    EXPECT_EQ(TC::timecodeSegmentFromInteger(row.value), q(row.text));
  }
  EXPECT_EQ(TC::timecodeFromHours(1, 2, 3, 4, false), q("01:02:03:04"));
  EXPECT_EQ(TC::timecodeFromHours(1, 2, 3, 4, true), q("01:02:03;04"));
  EXPECT_EQ(TC::timecodeFromHours(100, 0, 0, 0, false), q("100:00:00:00"));
  EXPECT_EQ(TC::timecodeFromHours(-1, 60, 0, 123, true), q("0-1:60:00;123"));
}

struct CountRow {
  const char* timecode;
  double rate;
  bool drop;
  int32_t frames;
};

TEST(TimecodeToFrames, RealRateCountsAndTheSmpteDropRule) {
  const CountRow rows[] = {
      // SMPTE drop-frame counts at the whole rate 30 with the flag.
      {"00:01:00;02", 30, true, 1800},
      {"00:10:00;00", 30, true, 17982},
      {"01:00:00;00", 30, true, 107892},
      {"23:59:59;29", 30, true, 2589407},
      // The clip loader: 29.97, flag clear.
      {"01:00:00;00", 29.97, false, 107892},
      {"00:01:00;02", 29.97, false, 1800},  // 1798.2 + 2, truncated
      // The rate is rounded to two decimals first: 23.976 counts as 23.98.
      {"00:00:01:00", 23.976, false, 23},
      {"00:01:00:00", 23.976, false, 1438},
      {"01:00:00:00", 29.97002997, false, 107892},
      // No validation: fields are read from their leading digits.
      {"12:34:56.12", 25, false, 1132412},
      {"1a:00:00:00", 25, false, 90000},
      {"ab:cd:ef:gh", 25, false, 0},
      {"00:00:00:05 and more", 25, false, 5},
      {"99:99:99:99", 60, false, 21746439},
      // Too short to parse.
      {"00:00:01", 30, false, 0},
      {"", 30, true, 0},
      {nullptr, 30, true, 0},
      // A rate of 0 leaves the frames field; a negative rate counts down.
      {"01:00:00:05", 0.0, false, 5},
      {"00:00:01:00", -30.0, false, -30},
  };
  for (const CountRow& row : rows) {
    SCOPED_TRACE(row.timecode ? row.timecode : "(null)");
    SCOPED_TRACE(row.rate);
    EXPECT_EQ(TC::totalFramesInTimeCode(q(row.timecode), row.rate, row.drop), row.frames);
  }
}

TEST(TimecodeToFrames, WholeRateCountsNeverDrop) {
  EXPECT_EQ(TC::totalFramesInTimeCode(q("01:00:00:00"), 25), 90000);
  EXPECT_EQ(TC::totalFramesInTimeCode(q("00:01:00;02"), 30), 1802);
  EXPECT_EQ(TC::totalFramesInTimeCode(q("23:59:59:59"), 60), 5183999);
  EXPECT_EQ(TC::totalFramesInTimeCode(q("00:00:59"), 30), 0);
  EXPECT_EQ(TC::totalFramesInTimeCode(q("00:00:10:05"), 0), 5);
}

TEST(TimecodeToFrames, FramesRepresentedByCode) {
  const struct {
    const char* timecode;
    uint32_t code;
    int32_t frames;
  } rows[] = {
      {"01:00:00;00", VideoFrameRate29_97, 107892},
      {"00:01:00;02", VideoFrameRate30, 1802},  // never the drop
                                                // correction
      {"00:01:00:00", VideoFrameRate23_976, 1438},
      {"00:00:01:00", VideoFrameRate50i, 50},  // field view
      {"10:00:00:24", VideoFrameRate25, 900024},
      {"01:00:00:05", VideoFrameRateUndefined, 5},
      {"01:00:00:05", 99, 5},
      {"01:00:00.05", VideoFrameRate25, 0},  // invalid
      {"1:00:00:05", VideoFrameRate25, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.timecode);
    EXPECT_EQ(TC::framesRepresentedByTimecode(q(row.timecode), VideoFrameRate(row.code)), row.frames);
  }
}

struct RealDistributionRow {
  int32_t frames;
  double perUnit;
  int32_t units;
  int32_t remainder;
};

TEST(Distribution, ByARealRate) {
  const RealDistributionRow rows[] = {
      {0, 29.97, 0, 0},
      {1798, 1798.2, 0, 1798},
      {1798, 29.97, 59, 29},
      {1800, 29.97, 60, 1},
      {107892, 29.97 * 3600, 1, 0},  // the product is exactly 107892
      {100, 0.5, 200, 0},
      {kMax, 1.0, kMax, 0},
      {-5, 30.0, 0, -5},  // (0 + 1) * 30 > -5 at once
      {-5, 0.0, 0, -5},   // 0 > -5 at once
      {-5, -1.0, 0, -5},  // -1 > -5 at once
      {5, std::numeric_limits<double>::infinity(), 0, 5},
  };
  for (const RealDistributionRow& row : rows) {
    SCOPED_TRACE(row.frames);
    SCOPED_TRACE(row.perUnit);
    int32_t units = -1;
    EXPECT_EQ(TC::framesRemainingAfterDistribution(row.frames, row.perUnit, &units), row.remainder);
    EXPECT_EQ(units, row.units);
  }
  EXPECT_EQ(TC::framesRemainingAfterDistribution(1798, 29.97, nullptr), 29);
}

// The count-up of the definition, literally: the first n with (n + 1) * x > a.
int32_t countUp(int32_t a, double x, int32_t* units) {
  if (a == 0) {
    *units = 0;
    return 0;
  }
  int64_t n = 0;
  while (!(double(n + 1) * x > double(a))) ++n;
  *units = int32_t(n);
  return int32_t(double(a) - double(n) * x);
}

TEST(Distribution, ByARealRateMatchesTheCountUpForEveryInput) {
  std::vector<double> perUnit;
  for (double rate : {23.976, 23.98, 24.0, 25.0, 29.97, 30.0, 50.0, 59.94, 60.0, 30000.0 / 1001.0})
    for (double unit : {1.0, 60.0, 3600.0}) perUnit.push_back(rate * unit);
  std::mt19937 random(7);
  std::uniform_real_distribution<double> anyRate(0.3, 5000.0);
  for (int i = 0; i < 40; ++i) perUnit.push_back(anyRate(random));
  int cases = 0, mismatches = 0;
  for (double x : perUnit) {
    // Near every multiple of x (where the comparison is closest) and between.
    for (int k = 0; k <= 120; ++k) {
      const double edge = double(k) * x;
      for (int32_t a : {int32_t(edge) - 1, int32_t(edge), int32_t(edge) + 1, int32_t(edge + x / 2)}) {
        int32_t expectedUnits = 0, units = 0;
        const int32_t expected = countUp(a, x, &expectedUnits);
        const int32_t got = TC::framesRemainingAfterDistribution(a, x, &units);
        ++cases;
        if (got != expected || units != expectedUnits) {
          if (mismatches++ < 5)
            ADD_FAILURE() << "a " << a << " x " << x << ": " << units << "/" << got << " but the count-up gives "
                          << expectedUnits << "/" << expected;
        }
      }
    }
  }
  EXPECT_GT(cases, 10000);
  EXPECT_EQ(mismatches, 0);
}

TEST(Distribution, ByAWholeRate) {
  const struct {
    int32_t frames;
    int32_t perUnit;
    int32_t units;
    int32_t remainder;
  } rows[] = {
      {0, 30, 0, 0},  {1799, 30, 59, 29}, {1800, 30, 60, 0}, {-61, 30, -2, -1},
      {5, -2, -2, 1}, {kMax, 1, kMax, 0}, {0, 0, 0, 0},  // a count of 0 never divides
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.frames);
    SCOPED_TRACE(row.perUnit);
    int32_t units = -1;
    EXPECT_EQ(TC::findTimeRepresentedByFrames(row.frames, row.perUnit, &units), row.remainder);
    EXPECT_EQ(units, row.units);
    units = -1;
    EXPECT_EQ(TC::remainingFramesAfterDistributionToTimeMeasurement(&units, row.frames, row.perUnit), row.remainder);
    EXPECT_EQ(units, row.units);
  }
}

struct FromFramesRow {
  int32_t frames;
  double rate;
  bool drop;
  const char* timecode;  // nullptr: no timecode
};

TEST(FramesToTimecode, RealRateLabelsFollowTheClock) {
  const FromFramesRow rows[] = {
      {1800, 29.97, true, "00:01:00;01"},
      {1800, 29.97, false, "00:01:00:00"},  // non-drop counts with 30
      {1798, 29.97, true, "00:00:59;29"},
      {1799, 29.97, true, "00:01:00;00"},
      {107892, 29.97, true, "01:00:00;00"},
      {1800, 30000.0 / 1001.0, true, "00:01:00;01"},
      {0, 29.97, true, "00:00:00;00"},
      {25, 25.0, true, "00:00:01;00"},  // 25 always counts with 25
      {25, 25.0, false, "00:00:01:00"},
      {60, 59.94, false, "00:00:01:00"},  // non-drop partner 60
      {60, 59.94, true, "00:00:01;00"},   // 60 - 59.94 leaves 0.06
      {120, 59.94, true, "00:00:02;00"},  // 120 - 119.88 leaves 0.12
      {24, 23.976, false, "00:00:01:00"},
      {86314, 23.976, true, "01:00:00;00"},
      {86314, 23.976, false, "00:59:56:10"},
      {50, 50.0, false, "00:00:01:00"},  // 50 is code 8, never 50i here
      {kMax, 60.0, false, "9942:03:14:07"},
      {-5, 30.0, false, "00:00:00:0-5"},  // the segment format of a negative remainder
      {1800, 15.0, true, nullptr},
      {1800, 15.0, false, nullptr},
      {1800, 0.0, false, nullptr},
      {1800, std::numeric_limits<double>::quiet_NaN(), false, nullptr},
  };
  for (const FromFramesRow& row : rows) {
    SCOPED_TRACE(row.frames);
    SCOPED_TRACE(row.rate);
    EXPECT_EQ(TC::timecodeFromFrames(row.frames, row.rate, row.drop), optionalText(row.timecode));
  }
}

struct WholeRow {
  int32_t frames;
  int32_t rate;
  bool drop;
  const char* timecode;
};

TEST(FramesToTimecode, WholeRateRelabelsOnlyTheFirstFrameOfADroppedMinute) {
  const WholeRow rows[] = {
      {0, 30, true, "00:00:00;00"},        {0, 30, false, "00:00:00:00"},      {1799, 30, true, "00:00:59;29"},
      {1800, 30, true, "00:01:00;02"},     {1801, 30, true, "00:01:00;01"},    {1802, 30, true, "00:01:00;02"},
      {1800, 30, false, "00:01:00:00"},    {18000, 30, true, "00:10:00;00"},  // the tenth minute keeps frame 00
      {108000, 30, true, "01:00:00;00"},   {109800, 30, true, "01:01:00;02"},  {90000, 25, false, "01:00:00:00"},
      {5183999, 60, false, "23:59:59:59"}, {kMax, 60, false, "9942:03:14:07"}, {-5, 30, false, "00:00:00:0-5"},
      {5, -30, false, "00:00:00:05"},
  };
  for (const WholeRow& row : rows) {
    SCOPED_TRACE(row.frames);
    SCOPED_TRACE(row.rate);
    EXPECT_EQ(TC::createTimecodeFromFrames(row.frames, row.rate, row.drop), q(row.timecode));
  }
}

TEST(FramesToTimecode, SteppingCountsWithoutTheDropCorrection) {
  const struct {
    const char* timecode;
    int32_t step;
    int32_t rate;
    const char* result;
  } rows[] = {
      {"00:00:59;29", 1, 30, "00:01:00;02"},  {"00:00:59:29", 1, 30, "00:01:00:00"},
      {"01:00:00:00", -1, 25, "00:59:59:24"}, {"00:01:00;02", 0, 30, "00:01:00;02"},
      {"00:01:00;00", 0, 30, "00:01:00;02"},  {"00:00:00:00", -1, 30, "00:00:00:0-1"},
      {"short", 5, 30, "00:00:00:05"},  // too short to parse counts as 0
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.timecode);
    EXPECT_EQ(TC::incrementTimecode(q(row.timecode), row.step, row.rate), q(row.result));
  }
}

TEST(Series, FromAStartTimecodeCountsFieldByField) {
  const struct {
    const char* start;
    int32_t count;
    double rate;
    bool drop;
    QStringList labels;
  } rows[] = {
      {"00:00:59:29", 2, 30, false, {q("00:00:59:29"), q("00:01:00:00")}},
      {"00:59:59:29", 2, 30, false, {q("00:59:59:29"), q("01:00:00:00")}},
      {"00:00:59;29", 2, 29.97, true, {q("00:00:59;29"), q("00:01:00;00")}},  // no SMPTE skip
      {"00:00:00:23", 2, 23.976, false, {q("00:00:00:23"), q("00:00:01:00")}},
      {"00:00:00:23", 2, 23.5, false, {q("00:00:00:23"), q("00:00:01:00")}},  // halves away from zero
      {"00:00:00:24", 2, 24.5, false, {q("00:00:00:24"), q("00:00:01:00")}},
      {"99:59:59:29", 2, 30, false, {q("99:59:59:29"), q("100:00:00:00")}},  // hours never wrap
      {"00:00:00:45", 2, 30, false, {q("00:00:00:45"), q("00:00:01:00")}},
      {"bad", 3, 25, false, {q("00:00:00:00"), q("00:00:00:01"), q("00:00:00:02")}},
      {"00:00:00:00", 0, 25, false, {}},
      {"00:00:00:00", -4, 25, false, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.start);
    SCOPED_TRACE(row.rate);
    EXPECT_EQ(TC::timecodeSeriesForStartTimecode(q(row.start), row.count, row.rate, row.drop), row.labels);
  }
}

TEST(Series, FromAFrameOffsetUsesTheRateUnrounded) {
  EXPECT_EQ(TC::timecodeSeriesForFrames(3, 1798, 29.97, true),
            (QStringList{q("00:00:59;29"), q("00:01:00;00"), q("00:01:00;01")}));
  // 23.976 * 3600 = 86313.6; at 23.98 the hour would not yet be full.
  EXPECT_EQ(TC::timecodeSeriesForFrames(1, 86314, 23.976, false), QStringList{q("01:00:00:00")});
  EXPECT_EQ(TC::timecodeSeriesForFrames(2, 0, 25.0, false), (QStringList{q("00:00:00:00"), q("00:00:00:01")}));
  EXPECT_TRUE(TC::timecodeSeriesForFrames(0, 0, 25.0, false).isEmpty());
  EXPECT_TRUE(TC::timecodeSeriesForFrames(-1, 0, 25.0, false).isEmpty());
}

TEST(AdjustTimecode, ScalesOnlyTheFramesField) {
  const struct {
    const char* in;
    int32_t from;
    int32_t to;
    const char* out;
  } rows[] = {
      {"01:02:03:20", 105, 102, "01:02:03:10"},
      {"01:02:03:20", 100, 110, "01:02:03:20"},  // both 30
      {"01:02:03;20", 102, 105, "01:02:03;40"},
      {"01:02:03:29", 110, 103, "01:02:03:23"},  // 0.8 * 29 = 23.2
      {"01:02:03:05", 105, 102, "01:02:03:02"},
      {"01:02:03:29", 103, 104, "01:02:03:72"},  // scaled past the target rate, as the arithmetic gives
      {"01:02:03:07", 102, 103, "01:02:03:06"},
      {"01:02:03:20", 999, 110, "01:02:03:20"},  // unknown codes count 30
      {"1:02:03:20", 105, 102, "1:02:03:20"},    // invalid: unchanged
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.in);
    EXPECT_EQ(TC::adjustTimecode(q(row.in), row.from, row.to), q(row.out));
  }
}

TEST(DateToTimecode, LocalClockFieldsWithFramesZero) {
  const QDate day(2024, 3, 9);
  EXPECT_EQ(TC::timecodeFromDate(QDateTime(day, QTime(14, 5, 9), Qt::LocalTime)), q("14:05:09:00"));
  EXPECT_EQ(TC::dateToTimecode(QDateTime(day, QTime(14, 5, 9), Qt::LocalTime)), q("14:05:09:00"));
  EXPECT_EQ(TC::timecodeFromDate(QDateTime(day, QTime(0, 0, 0), Qt::LocalTime)), q("00:00:00:00"));
  EXPECT_EQ(TC::timecodeFromDate(QDateTime(day, QTime(23, 59, 59, 999), Qt::LocalTime)), q("23:59:59:00"));
  // A date in another zone is read on the local clock.
  const QDateTime utc(day, QTime(12, 30, 15), QTimeZone::utc());
  const QTime local = utc.toLocalTime().time();
  EXPECT_EQ(TC::timecodeFromDate(utc), TC::timecodeFromHours(local.hour(), local.minute(), local.second(), 0, false));
  // No date: the fields do not form a timecode.
  EXPECT_EQ(TC::timecodeFromDate(QDateTime()), q("00:00:00:00"));
}

TEST(ReversedFields, FourPairsInReverseOrder) {
  const struct {
    const char* in;
    const char* out;  // nullptr: no result
  } rows[] = {
      {"01020304", "04:03:02:01"}, {"01:02:03;04", "04:03:02:01"}, {"abcdefgh", "gh:ef:cd:ab"},
      {"0102030", nullptr},        {"012345678", nullptr},         {"", nullptr},
      {nullptr, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.in ? row.in : "(null)");
    EXPECT_EQ(TC::reverseTimecodeString(q(row.in)), optionalText(row.out));
  }
}

TEST(ClipLabels, PlainInitIsThirtyFromZero) {
  const TimecodeUtilities clip;
  EXPECT_EQ(clip.framesPerSecond(), 30.0);
  EXPECT_EQ(clip.frameOffset(), 0);
  EXPECT_FALSE(clip.isDropFrame());
  EXPECT_EQ(clip.startTimecode(), q("00:00:00:00"));
  EXPECT_EQ(clip.timecodeAtFrame(0), q("00:00:00:00"));
  EXPECT_EQ(clip.timecodeAtFrame(30), q("00:00:01:00"));
  EXPECT_EQ(clip.timecodeAtFrame(108000), q("01:00:00:00"));
}

struct ClipRow {
  double rate;
  const char* start;
  double framesPerSecond;
  int32_t offset;
  bool drop;
  int32_t frame;
  const char* label;
};

TEST(ClipLabels, InitialisedClipsLabelTheirFrames) {
  const ClipRow rows[] = {
      {29.97, "01:00:00;00", 29.97, 107892, true, 0, "01:00:00;00"},
      {29.97, "00:00:00;00", 29.97, 0, true, 1798, "00:00:59;29"},
      {29.97, "00:00:00;00", 29.97, 0, true, 1799, "00:01:00;00"},
      {29.97, "00:00:00;00", 29.97, 0, true, 1800, "00:01:00;01"},
      {29.97, "00:00:00:00", 29.97, 0, true, 107892, "01:00:00;00"},
      {30000.0 / 1001.0, "00:00:00;00", 29.97, 0, true, 1800, "00:01:00;01"},
      {25.0, "10:00:00:24", 25.0, 900024, false, 1, "10:00:01:00"},
      {23.976, "00:00:00:00", 23.98, 0, true, 24, "00:00:01;00"},  // ";" whatever the start text has
      {59.94, "00:00:01;00", 59.94, 59, true, 0, "00:00:00;59"},
      {50.0, "00:00:01:00", 50.0, 50, false, 50, "00:00:02:00"},
      // No code for 15: the offset is the start's frames field alone.
      {15.0, "01:00:00:05", 15.0, 5, false, 0, "00:00:00:05"},
      {15.0, "01:00:00:05", 15.0, 5, false, 10, "00:00:01:00"},
      // An invalid start counts as no offset.
      {25.0, "10:00:00", 25.0, 0, false, 25, "00:00:01:00"},
  };
  for (const ClipRow& row : rows) {
    SCOPED_TRACE(row.rate);
    SCOPED_TRACE(row.start);
    const TimecodeUtilities clip(row.rate, q(row.start));
    EXPECT_EQ(clip.framesPerSecond(), row.framesPerSecond);
    EXPECT_EQ(clip.frameOffset(), row.offset);
    EXPECT_EQ(clip.isDropFrame(), row.drop);
    EXPECT_EQ(clip.startTimecode(), q(row.start));
    EXPECT_EQ(clip.timecodeAtFrame(row.frame), q(row.label));
  }
}

TEST(ClipLabels, SettersCopiesAndTheWholeStartTimecode) {
  TimecodeUtilities clip(25.0, q("00:00:10:00"));
  clip.setFramesPerSecond(30.0);
  clip.setFrameOffset(30);
  clip.setIsDropFrame(true);
  clip.setStartTimecode(q("00:00:01;00"));
  EXPECT_EQ(clip.timecodeAtFrame(0), q("00:00:01;00"));
  TimecodeUtilities copy(clip);
  TimecodeUtilities assigned;
  assigned = clip;
  for (const TimecodeUtilities* other : {&copy, &assigned}) {
    EXPECT_EQ(other->framesPerSecond(), 30.0);
    EXPECT_EQ(other->frameOffset(), 30);
    EXPECT_TRUE(other->isDropFrame());
    EXPECT_EQ(other->startTimecode(), q("00:00:01;00"));
  }
  // The instance owns its copy of the text.
  QString start = q("01:00:00:00");
  TimecodeUtilities owner(25.0, start);
  start[0] = QLatin1Char('9');
  EXPECT_EQ(owner.startTimecode(), q("01:00:00:00"));

  // Read and written whole while another thread replaces it.
  const QString a = q("01:00:00:00"), b = q("02:30:00;15");
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; !stop; ++i) owner.setStartTimecode(i % 2 ? a : b);
  });
  int torn = 0;
  for (int i = 0; i < 200000; ++i) {
    const QString seen = owner.startTimecode();
    if (seen != a && seen != b) ++torn;
  }
  stop = true;
  writer.join();
  EXPECT_EQ(torn, 0);
}

}  // namespace
