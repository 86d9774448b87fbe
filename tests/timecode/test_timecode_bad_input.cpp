// Bad input never crashes or hangs. Where the arithmetic has an answer for
// odd input, that answer stands; where it would divide by zero, count up
// forever or overflow 32 bits, the answer is the neutral one. Each test is
// named after the fault it pins.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "timecode/TimecodeTestPrinting.h"
#include "timecode/TimecodeUtilities.h"

using TC = TimecodeUtilities;

namespace {

// The two ends of the 32-bit range. The tests step one past them, or multiply up to them, to reach
// the overflow guards.
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
// NaN compares false with everything, so a guard written as "rate <= 0" lets it through. That is
// why NaN gets its own rows next to zero and the negatives.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A null pointer becomes a null QString, not an empty one, so the tables can test both.
QString q(const char* text) { return text ? QString::fromUtf8(text) : QString(); }

// Counting units up by zero, a negative or NaN never reaches the frame count, so these rows expect
// 0 units and 0 frames left instead of a loop.
TEST(MendedFaults, RealRateDistributionThatWouldCountUpForeverAnswersZero) {
  const struct {
    int32_t frames;
    // For the small positive rates the quotient is the trouble: 2147483647 / 0.001 is about 2.1e12
    // units, and 1000 / 5e-324 is infinite.
    double perUnit;
  } rows[] = {
      {10, 0.0},
      {10, -1.0},
      {10, kNaN},
      {-10, kNaN},
      {10, -kInf},
      {-5, -10.0},
      {kMax, -0.0},
      // n would pass 32 bits: the units cannot be answered.
      {kMax, 1e-3},
      {1000, 5e-324},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.frames);
    SCOPED_TRACE(row.perUnit);
    // Starts at -1 so that a call which returns 0 but never writes its output still fails.
    int32_t units = -1;
    EXPECT_EQ(TC::framesRemainingAfterDistribution(row.frames, row.perUnit, &units), 0);
    EXPECT_EQ(units, 0);
  }
}

TEST(MendedFaults, WholeRateDistributionByZeroOrOverflowingAnswersZero) {
  int32_t units = -1;
  // Integer division by zero is undefined in C++, so it has to be caught before the division.
  EXPECT_EQ(TC::findTimeRepresentedByFrames(10, 0, &units), 0);
  EXPECT_EQ(units, 0);
  // Set back before each call; the 0 left by the previous one would hide an output that was not
  // written.
  units = -1;
  // The one quotient that overflows without a zero: -2147483648 / -1 is 2147483648, one more than
  // int32_t holds.
  EXPECT_EQ(TC::findTimeRepresentedByFrames(kMin, -1, &units), 0);
  EXPECT_EQ(units, 0);
  units = -1;
  // Here the output pointer comes first and the frames and rate follow, the other way round from
  // the call above.
  EXPECT_EQ(TC::remainingFramesAfterDistributionToTimeMeasurement(&units, 10, 0), 0);
  EXPECT_EQ(units, 0);
}

TEST(MendedFaults, ClipWithoutAUsableRateLabelsTheZeroTimecode) {
  // A clip whose rate is 0 and whose start has frames other than 00.
  const TimecodeUtilities zero(0.0, q("01:00:00:05"));
  EXPECT_EQ(zero.framesPerSecond(), 0.0);
  // The offset comes from the frames field of the text and is kept even though no label can be
  // made with it.
  EXPECT_EQ(zero.frameOffset(), 5);
  EXPECT_EQ(zero.timecodeAtFrame(0), q("00:00:00:00"));
  EXPECT_EQ(zero.timecodeAtFrame(100), q("00:00:00:00"));
  EXPECT_EQ(zero.timecodeAtFrame(-5), q("00:00:00:00"));  // a = 0 is the defined zero

  for (double rate : {-30.0, kNaN, -kInf}) {
    SCOPED_TRACE(rate);
    const TimecodeUtilities clip(rate, q("00:00:10:05"));
    EXPECT_EQ(clip.frameOffset(), 5);
    EXPECT_FALSE(clip.isDropFrame());
    EXPECT_EQ(clip.timecodeAtFrame(0), q("00:00:00:00"));
  }
  TimecodeUtilities drop;
  drop.setIsDropFrame(true);
  drop.setFramesPerSecond(0.0);
  // The drop flag still picks the separator, so the zero timecode ends in ";00" here.
  EXPECT_EQ(drop.timecodeAtFrame(7), q("00:00:00;00"));
}

TEST(MendedFaults, FrameIndexPlusOffsetPast32BitsLabelsZero) {
  TimecodeUtilities clip(25.0, q("00:00:00:00"));
  clip.setFrameOffset(kMax);
  // 2147483647 / 25 is 85899345 seconds and 22 frames; 85899345 seconds are 23860 hours, 55
  // minutes and 45 seconds. Hours neither wrap at 24 nor stop at two digits.
  EXPECT_EQ(clip.timecodeAtFrame(0), q("23860:55:45:22"));
  EXPECT_EQ(clip.timecodeAtFrame(1), q("00:00:00:00"));
  clip.setFrameOffset(kMin);
  // The sum is guarded at the lower end too: kMin - 1 does not fit.
  EXPECT_EQ(clip.timecodeAtFrame(-1), q("00:00:00:00"));
  EXPECT_EQ(clip.timecodeAtFrame(kMax), q("00:00:00:0-1"));  // kMin + kMax = -1, the arithmetic's answer

  // Three labels from frame kMax - 1: the third would be kMax + 1, so only that one falls back to
  // zero.
  const QStringList tail = TC::timecodeSeriesForFrames(3, kMax - 1, 25.0, false);
  ASSERT_EQ(tail.size(), 3);
  EXPECT_EQ(tail[0], q("23860:55:45:21"));
  EXPECT_EQ(tail[1], q("23860:55:45:22"));
  EXPECT_EQ(tail[2], q("00:00:00:00"));
}

// 99:99:99:99 is 362439 seconds, and at 7000 that makes 2537073099 frames, past 2147483647. By
// contrast 99:00:00:00 at 6000 is 356400 * 6000 = 2138400000, which still fits.
TEST(MendedFaults, FrameCountsPast32BitsAnswerZero) {
  const struct {
    const char* timecode;
    double rate;
    bool drop;
  } rows[] = {
      {"01:00:00:00", kNaN, false},   {"01:00:00:00", kInf, false},  {"01:00:00:00", -kInf, true},
      {"99:00:00:00", 1e12, false},   {"99:00:00:00", -1e12, false}, {"99:00:00:00", 1e300, true},
      {"99:99:99:99", 7000.0, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.timecode);
    SCOPED_TRACE(row.rate);
    EXPECT_EQ(TC::totalFramesInTimeCode(q(row.timecode), row.rate, row.drop), 0);
  }
  EXPECT_EQ(TC::totalFramesInTimeCode(q("99:99:99:99"), kMax), 0);
  EXPECT_EQ(TC::totalFramesInTimeCode(q("99:99:99:99"), kMin), 0);
  // Just inside 32 bits still answers.
  EXPECT_EQ(TC::totalFramesInTimeCode(q("99:00:00:00"), 6000), 2138400000);
}

// At 600000 frames a second one hour is 2160000000 frames, past 32 bits, so such a rate is treated
// like 0.
TEST(MendedFaults, WholeRateLabelsWithoutAUsableRateAreTheZeroTimecode) {
  const struct {
    int32_t frames;
    int32_t rate;
  } rows[] = {{10, 0}, {-10, 0}, {kMax, 0}, {10, 600000}, {10, -600000}, {10, kMax}, {10, kMin}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.frames);
    SCOPED_TRACE(row.rate);
    EXPECT_EQ(TC::createTimecodeFromFrames(row.frames, row.rate, false), q("00:00:00:00"));
    EXPECT_EQ(TC::createTimecodeFromFrames(row.frames, row.rate, true), q("00:00:00;00"));
  }
  // Stepping through the same rates answers the same zero timecodes.
  EXPECT_EQ(TC::incrementTimecode(q("00:00:01;00"), 5, 0), q("00:00:00;00"));
}

TEST(MendedFaults, StepPast32BitsGivesTheInputBack) {
  // The text counts 10799999 frames at 30, so adding kMax cannot fit.
  EXPECT_EQ(TC::incrementTimecode(q("99:59:59:29"), kMax, 30), q("99:59:59:29"));
  // At -30 the text counts -30 frames, and kMin below that leaves the range at the other end.
  EXPECT_EQ(TC::incrementTimecode(q("00:00:01:00"), kMin, -30), q("00:00:01:00"));
  // 0 + kMin still fits, so this step does give a label, the same one as kMin frames below.
  EXPECT_EQ(TC::incrementTimecode(q("00:00:00:00"), kMin, 30), q("0-19884:0-6:0-28:0-8"));
}

TEST(BadInput, HugeAndNegativeFrameCountsGiveTheArithmeticsLabels) {
  // Division truncates towards zero, so every field keeps the sign: -71582788 seconds and -8
  // frames, then -19884 hours, -6 minutes and -28 seconds. The padding zero goes in front of the
  // minus.
  EXPECT_EQ(TC::createTimecodeFromFrames(kMin, 30, false), q("0-19884:0-6:0-28:0-8"));
  // At a whole rate the flag changes only the separator; the digits equal those of the clip
  // without it below.
  EXPECT_EQ(TC::createTimecodeFromFrames(kMax, 30, true), q("19884:06:28;07"));
  EXPECT_EQ(TC::timecodeFromFrames(kMin, 29.97, true), q("00:00:00;0-2147483648"));
  // 71654442 whole seconds at 29.97 take 2147483626.74 frames, which leaves 20.
  EXPECT_EQ(TC::timecodeFromFrames(kMax, 29.97, true), q("19904:00:42;20"));
  const TimecodeUtilities clip(30.0, q("00:00:00:00"));
  EXPECT_EQ(clip.timecodeAtFrame(kMax), q("19884:06:28:07"));
}

TEST(BadInput, SeriesWithOddRatesEndAfterTheirCount) {
  // The requested count alone must end the loop, whatever the rate.
  for (double rate : {0.0, -30.0, kNaN, kInf, 1e300}) {
    SCOPED_TRACE(rate);
    EXPECT_EQ(TC::timecodeSeriesForStartTimecode(q("00:00:00:00"), 1000, rate, false).size(), 1000);
    EXPECT_EQ(TC::timecodeSeriesForFrames(1000, 5, rate, true).size(), 1000);
  }
  // No usable rate: a whole rate of 0 carries into the seconds at every label.
  EXPECT_EQ(TC::timecodeSeriesForStartTimecode(q("00:00:58:00"), 3, 0.0, false),
            (QStringList{q("00:00:58:00"), q("00:00:59:00"), q("00:01:00:00")}));
  // A real rate of 0 has no labels but the zero timecode.
  EXPECT_EQ(TC::timecodeSeriesForFrames(2, 5, 0.0, false), (QStringList{q("00:00:00:00"), q("00:00:00:00")}));
}

TEST(BadInput, MalformedTextsThroughEveryTextOperation) {
  const char* texts[] = {
      nullptr,
      "",
      ";",
      "00:00:00;0",
      "00:00:00:000",
      "0:00:00:00",
      "aa:bb:cc:dd",
      "00;00:00:00",
      "00:00;00:00",
      "00:00:00:0;",
      "60:60:60:60",
      "00:00:00:100",
      "-1:00:00:00",
      "\xef\xbf\xbd\xef\xbf\xbd:00:00:00",
      "99:99:99:99",
  };
  for (const char* text : texts) {
    const QString timecode = q(text);
    SCOPED_TRACE(text ? text : "(null)");
    const bool valid = TC::isValidTimeCode(timecode);
    // Validity is a matter of shape, not range: 60 and 99 pass in each field. Length alone is not
    // enough either, since "-1:00:00:00" also has 11 characters.
    EXPECT_EQ(valid, text && (QByteArray(text) == "60:60:60:60" || QByteArray(text) == "99:99:99:99"));
    if (!valid) {
      EXPECT_EQ(TC::framesRepresentedByTimecode(timecode, VideoFrameRate30), 0);
      EXPECT_EQ(TC::augmentTimecodeDropFrame(timecode, true), timecode);
      EXPECT_EQ(TC::adjustTimecode(timecode, 105, 102), timecode);
      EXPECT_FALSE(TC::timecodeHasDropFrameIndicator(timecode));
      const TimecodeUtilities clip(30.0, timecode);
      EXPECT_EQ(clip.frameOffset(), 0);
      // An unusable start text makes the series begin at zero.
      EXPECT_EQ(TC::timecodeSeriesForStartTimecode(timecode, 1, 30.0, false), QStringList{q("00:00:00:00")});
    }
    // Whatever the text, these answer without trouble.
    (void)TC::totalFramesInTimeCode(timecode, 29.97, true);
    (void)TC::totalFramesInTimeCode(timecode, 30);
    (void)TC::incrementTimecode(timecode, 1, 30);
    (void)TC::reverseTimecodeString(timecode);
    (void)TC::timecodeIsDropFrame(timecode);
  }
  // Eleven characters long like a proper label, but the last is U+0000, so a check of the length
  // would accept it.
  const QString withNul = q("00:00:00:0") + QChar(0);
  EXPECT_FALSE(TC::isValidTimeCode(withNul));
  EXPECT_EQ(TC::totalFramesInTimeCode(withNul, 30), 0);
  // Fields of 60 and more are taken as they stand.
  EXPECT_EQ(TC::totalFramesInTimeCode(q("00:00:60:00"), 30), 1800);
  EXPECT_EQ(TC::totalFramesInTimeCode(q("00:00:00:100"), 30), 10);  // frames from positions 9-10
  // A step of 0 still normalizes the text: 75 frames at 30 are 2 seconds and 15 frames.
  EXPECT_EQ(TC::incrementTimecode(q("00:00:00:75"), 0, 30), q("00:00:02:15"));
}

}  // namespace
