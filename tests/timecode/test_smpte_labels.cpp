// SMPTE 12M frame labels against libavutil's timecode functions as an
// independent count: every frame of a day at each rate, both ways, and the
// labels a player shows at the last frame of real clip lengths.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/timecode.h>
}

#include "timecode/SmpteTimecode.h"
#include "timecode/TimecodeTestPrinting.h"

namespace {

struct RateCase {
  RateCase(AVRational r, bool d) : rate(r), drop(d) {}
  AVRational rate;
  bool drop;
  int64_t labels = 0;
  int mismatches = 0;
  std::string firstMismatch;
};

void walkDay(RateCase& walk) {
  AVTimecode tc{};
  const int flags = AV_TIMECODE_FLAG_24HOURSMAX | (walk.drop ? AV_TIMECODE_FLAG_DROPFRAME : 0);
  if (av_timecode_init(&tc, walk.rate, flags, 0, nullptr) != 0) {
    walk.mismatches = -1;
    walk.firstMismatch = "libavutil refuses the rate";
    return;
  }
  const int32_t nominal = SmpteTimecode::nominalRate(av_q2d(walk.rate));
  const int32_t dropped = SmpteTimecode::droppedPerMinute(nominal, walk.drop);
  const int64_t day = int64_t(nominal) * 86400 - int64_t(dropped) * (1440 - 144);
  char text[AV_TIMECODE_STR_SIZE];
  // The whole day, then past midnight: the labels roll over to 00:00:00.
  for (int64_t n = 0; n < day + nominal * 2; ++n) {
    av_timecode_make_string(&tc, text, int(n));
    const std::optional<QString> ours = SmpteTimecode::labelForFrameNumber(n, nominal, walk.drop);
    if (!ours || ours->toLatin1() != QByteArray(text)) {
      if (walk.mismatches++ == 0)
        walk.firstMismatch = std::to_string(n) + " is " + (ours ? ours->toStdString() : "none") + ", libavutil " + text;
      continue;
    }
    const std::optional<int64_t> back = SmpteTimecode::frameNumberForLabel(*ours, nominal, walk.drop);
    if (back != n % day && walk.mismatches++ == 0)
      walk.firstMismatch = std::string(text) + " counts " + std::to_string(back.value_or(-1));
    ++walk.labels;
  }
}

TEST(SmpteLabels, EveryFrameOfADayIsLibavutilsLabelBothWays) {
  std::vector<RateCase> walks{
      {{24000, 1001}, false}, {{24, 1}, false},         {{25, 1}, false},         {{30000, 1001}, false},
      {{30000, 1001}, true},  {{30, 1}, false},         {{48, 1}, false},         {{50, 1}, false},
      {{60000, 1001}, true},  {{60000, 1001}, false},   {{60, 1}, false},
  };
  std::vector<std::thread> workers;
  for (RateCase& walk : walks) workers.emplace_back([&walk] { walkDay(walk); });
  for (std::thread& worker : workers) worker.join();
  for (const RateCase& walk : walks) {
    SCOPED_TRACE(std::to_string(walk.rate.num) + "/" + std::to_string(walk.rate.den) + (walk.drop ? " drop" : ""));
    EXPECT_EQ(walk.mismatches, 0) << walk.firstMismatch;
    EXPECT_GT(walk.labels, 86400 * 23);
  }
}

// The label a player shows for a frame of a clip: start plus index.
TEST(SmpteLabels, FramesOfClipsAreLabelledFromTheirStart) {
  struct Case {
    double rate;
    bool drop;
    const char* start;
    int64_t index;
    const char* label;
  };
  const Case cases[] = {
      // Last frames of long clips (frame count = duration x exact rate).
      {24000.0 / 1001, false, "01:00:00:00", 14385, "01:09:59:09"},   // 10 min
      {30000.0 / 1001, true, "00:59:50;00", 5993, "01:03:09;29"},     // 200 s
      {60000.0 / 1001, true, "10:09:50;00", 4794, "10:11:09;58"},     // 80 s
      {30000.0 / 1001, true, "01:09:59;20", 2097, "01:11:09;19"},     // 70 s
      // Minute boundaries: drops at every minute but the tenth.
      {29.97, true, "00:00:59;29", 1, "00:01:00;02"},
      {59.94, true, "00:00:59;59", 1, "00:01:00;04"},
      {29.97, true, "00:09:59;29", 1, "00:10:00;00"},
      {59.94, true, "00:09:59;59", 1, "00:10:00;00"},
      {29.97, true, "00:00:00;00", 1800, "00:01:00;02"},
      {29.97, true, "00:00:00;00", 17982, "00:10:00;00"},
      {29.97, true, "01:00:00;00", 0, "01:00:00;00"},
      // A start inside a minute.
      {29.97, true, "00:00:30;15", 884, "00:00:59;29"},
      {29.97, true, "00:00:30;15", 885, "00:01:00;02"},
      // Non-drop 29.97 counts every number, with ":".
      {29.97, false, "00:00:59:29", 1, "00:01:00:00"},
      {29.97, false, "00:59:59:29", 1, "01:00:00:00"},
      // Whole rates.
      {25.0, false, "10:00:00:24", 1, "10:00:01:00"},
      {50.0, false, "00:00:59:49", 1, "00:01:00:00"},
      {24.0, false, "00:00:00:23", 1, "00:00:01:00"},
      // A day rolls over.
      {25.0, false, "23:59:59:24", 1, "00:00:00:00"},
      {29.97, true, "23:59:59;29", 1, "00:00:00;00"},
      {59.94, true, "23:59:59;58", 3, "00:00:00;01"},
      // Longer than an hour.
      {30000.0 / 1001, true, "00:00:00;00", 107892 * 2 + 1, "02:00:00;01"},
      // A dropped start label stands for the first label that exists.
      {29.97, true, "00:01:00;00", 0, "00:01:00;02"},
      // A drop flag at a rate without drop-frame numbering counts every number.
      {25.0, true, "01:00:00:00", 25 * 60, "01:01:00:00"},
      // No usable rate counts at 30.
      {0.0, false, "00:00:00:00", 30, "00:00:01:00"},
  };
  for (const Case& c : cases) {
    const SmpteTimecode clip(c.rate, QString::fromLatin1(c.start), c.drop);
    EXPECT_EQ(clip.labelAtFrame(c.index), QString::fromLatin1(c.label))
        << c.rate << (c.drop ? " DF " : " NDF ") << c.start << " + " << c.index;
  }
}

TEST(SmpteLabels, NominalRatesAndDropChoice) {
  EXPECT_EQ(SmpteTimecode::nominalRate(23.976), 24);
  EXPECT_EQ(SmpteTimecode::nominalRate(29.97), 30);
  EXPECT_EQ(SmpteTimecode::nominalRate(59.94), 60);
  EXPECT_EQ(SmpteTimecode::nominalRate(47.952), 48);
  EXPECT_EQ(SmpteTimecode::nominalRate(0.0), 0);
  EXPECT_EQ(SmpteTimecode::nominalRate(-25.0), 0);
  EXPECT_EQ(SmpteTimecode::nominalRate(std::nan("")), 0);

  struct Case {
    bool flag;
    const char* start;
    double rate;
    bool drop;
  };
  const Case cases[] = {
      {true, "01:00:00;00", 29.97, true},  {true, "01:00:00:00", 29.97, true},   // the flag says so
      {false, "01:00:00;00", 29.97, true},                                      // the text says so
      {false, "01:00:00:00", 29.97, false}, {true, "01:00:00;00", 25.0, false},  // no drops at 25
      {true, "01:00:00:00", 59.94, true},  {true, "01:00:00;00", 23.976, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SmpteTimecode::clipIsDropFrame(c.flag, QString::fromLatin1(c.start), c.rate), c.drop)
        << c.flag << " " << c.start << " " << c.rate;

  EXPECT_EQ(SmpteTimecode::frameNumberForLabel(QStringLiteral("00:01:00;02"), 30, true), 1800);
  EXPECT_EQ(SmpteTimecode::frameNumberForLabel(QStringLiteral("00:01:00;04"), 60, true), 3600);
  EXPECT_FALSE(SmpteTimecode::frameNumberForLabel(QStringLiteral("1:00:00:00"), 30, false));
  EXPECT_FALSE(SmpteTimecode::labelForFrameNumber(10, 0, false));
}

}  // namespace
