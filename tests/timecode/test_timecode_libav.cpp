// Cross-check against libavutil's timecode functions for every label of a
// 24-hour day: where our result is a SMPTE count, it must be libavutil's.
//  - totalFramesInTimeCode(text, 30, drop) is the SMPTE 12M drop-frame count
//    of 30000/1001 for every drop-frame label (no frames 00 and 01 in the
//    minutes not divisible by ten);
//  - at the whole rates 24, 25, 30, 50 and 60 without the flag, frame count to
//    text and text to frame count are libavutil's both ways.
// The loops reuse one text buffer on each side so that they stay fast.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/timecode.h>
}

#include "timecode/TimecodeTestPrinting.h"
#include "timecode/TimecodeUtilities.h"

using TC = TimecodeUtilities;

namespace {

constexpr int kDay = 24 * 3600;

// Copies an ASCII label into a preallocated text without reallocating it.
class Label {
 public:
  Label() : text_(11, QLatin1Char('0')), data_(text_.data()) {}
  const QString& set(const char* label) {
    for (int i = 0; i < 11; ++i) data_[i] = QLatin1Char(label[i]);
    return text_;
  }

 private:
  QString text_;
  QChar* data_;
};

bool sameText(const QString& ours, const char* theirs) {
  const std::size_t length = std::strlen(theirs);
  if (std::size_t(ours.size()) != length) return false;
  for (std::size_t i = 0; i < length; ++i)
    if (ours.at(int(i)) != QLatin1Char(theirs[i])) return false;
  return true;
}

AVTimecode makeTimecode(AVRational rate, int flags) {
  AVTimecode tc{};
  av_timecode_init(&tc, rate, flags, 0, nullptr);
  return tc;
}

// What one walk over a day found; filled by a worker thread, checked by the
// test's own thread.
struct DayWalk {
  int rate = 0;
  bool drop = false;
  int labels = 0;
  int mismatches = 0;
  int droppedSeen = 0;        // drop frame: frames 00 and 01 in a minute not divisible by ten
  int tenthMinuteStarts = 0;  // drop frame: frames 00 and 01 in the minutes divisible by ten
  std::string firstMismatch;

  void mismatch(const std::string& what) {
    if (mismatches++ == 0) firstMismatch = what;
  }
};

// 24 hours of 29.97 drop frame: 108000 - 108 frame numbers an hour. Every
// label libavutil makes counts back to its frame number.
void walkDropFrameDay(DayWalk& walk) {
  const AVTimecode tc = makeTimecode(AVRational{30000, 1001}, AV_TIMECODE_FLAG_DROPFRAME);
  char text[AV_TIMECODE_STR_SIZE];
  Label label;
  walk.labels = 24 * 107892;
  for (int n = 0; n < walk.labels; ++n) {
    av_timecode_make_string(&tc, text, n);
    if (text[6] == '0' && text[7] == '0' && text[9] == '0' && (text[10] == '0' || text[10] == '1'))
      ++(text[4] == '0' ? walk.tenthMinuteStarts : walk.droppedSeen);
    const int32_t ours = TC::totalFramesInTimeCode(label.set(text), 30.0, true);
    if (ours != n)
      walk.mismatch(std::string(text) + " counts " + std::to_string(ours) + ", libavutil " + std::to_string(n));
  }
}

// Non-drop at a whole rate, both ways for every frame of the day.
void walkWholeRateDay(DayWalk& walk) {
  const AVTimecode tc = makeTimecode(AVRational{walk.rate, 1}, 0);
  char text[AV_TIMECODE_STR_SIZE];
  Label label;
  walk.labels = walk.rate * kDay;
  for (int n = 0; n < walk.labels; ++n) {
    av_timecode_make_string(&tc, text, n);
    const QString ours = TC::createTimecodeFromFrames(n, walk.rate, false);
    if (!sameText(ours, text)) walk.mismatch(std::to_string(n) + " is " + ours.toStdString() + ", libavutil " + text);
    const int32_t count = TC::totalFramesInTimeCode(label.set(text), walk.rate);
    if (count != n)
      walk.mismatch(std::string(text) + " counts " + std::to_string(count) + ", libavutil " + std::to_string(n));
  }
}

TEST(LibavCrossCheck, EverySmpteCountOfADayIsLibavutils) {
  std::vector<DayWalk> walks(6);
  walks[0].rate = 30;
  walks[0].drop = true;
  const int wholeRates[] = {24, 25, 30, 50, 60};
  for (int i = 0; i < 5; ++i) walks[i + 1].rate = wholeRates[i];
  // One walk per thread: about 19 million labels in all.
  std::vector<std::thread> workers;
  for (DayWalk& walk : walks)
    workers.emplace_back([&walk] { walk.drop ? walkDropFrameDay(walk) : walkWholeRateDay(walk); });
  for (std::thread& worker : workers) worker.join();

  for (const DayWalk& walk : walks) {
    SCOPED_TRACE(walk.drop ? "30000/1001 drop frame" : "whole rate " + std::to_string(walk.rate));
    EXPECT_EQ(walk.labels, walk.drop ? 2589408 : walk.rate * kDay);
    EXPECT_EQ(walk.mismatches, 0) << walk.firstMismatch;
    if (walk.drop) {
      EXPECT_EQ(walk.droppedSeen, 0);
      EXPECT_EQ(walk.tenthMinuteStarts, 24 * 6 * 2);
    }
  }
}

// libavutil's own parser agrees with the labels it makes, and so do we, at
// the boundaries of minutes, ten minutes, hours and the day.
TEST(LibavCrossCheck, LibavutilsParserAgreesAtTheBoundaries) {
  char text[AV_TIMECODE_STR_SIZE];
  Label label;
  const AVRational ntsc{30000, 1001};
  const AVTimecode drop = makeTimecode(ntsc, AV_TIMECODE_FLAG_DROPFRAME);
  EXPECT_STREQ(av_timecode_make_string(&drop, text, 1800), "00:01:00;02");
  for (int n : {0, 1, 1799, 1800, 17981, 17982, 107891, 107892, 24 * 107892 - 1}) {
    av_timecode_make_string(&drop, text, n);
    AVTimecode parsed{};
    ASSERT_EQ(av_timecode_init_from_string(&parsed, ntsc, text, nullptr), 0) << text;
    EXPECT_EQ(parsed.start, n) << text;
    EXPECT_EQ(TC::totalFramesInTimeCode(label.set(text), 30.0, true), n) << text;
  }
  for (int rate : {24, 25, 30, 50, 60}) {
    const AVTimecode tc = makeTimecode(AVRational{rate, 1}, 0);
    for (int n : {0, 1, rate - 1, rate, rate * 60 - 1, rate * 60, rate * 3600 - 1, rate * 3600, rate * kDay - 1}) {
      av_timecode_make_string(&tc, text, n);
      AVTimecode parsed{};
      ASSERT_EQ(av_timecode_init_from_string(&parsed, AVRational{rate, 1}, text, nullptr), 0) << text;
      EXPECT_EQ(parsed.start, n) << text;
      EXPECT_EQ(TC::totalFramesInTimeCode(label.set(text), rate), n) << text;
      EXPECT_TRUE(sameText(TC::createTimecodeFromFrames(n, rate, false), text)) << text;
    }
  }
}

}  // namespace
