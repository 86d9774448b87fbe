// The three hot timecode conversions beside libavutil's av_timecode_* on the
// same inputs, in one run:
//   TextToFrames   totalFramesInTimeCode        vs av_timecode_init_from_string
//   FramesToText   createTimecodeFromFrames /   vs av_timecode_make_string
//                  timecodeFromFrames
//   ClipLabel      timecodeAtFrame (29.97 clip) vs av_timecode_make_string (30000/1001 drop)
//   SmpteLabel     SmpteTimecode::labelAtFrame  vs av_timecode_make_string (the player's
//                  running label, 29.97 drop frame and 23.976)
// Each pair walks the same 1024 frame numbers of a 24-hour day. Ours answers a
// new QString where libavutil writes into the caller's buffer; the allocation
// is part of our cost.

#include <benchmark/benchmark.h>

#include <QString>
#include <array>
#include <random>

extern "C" {
#include <libavutil/timecode.h>
}

#include "timecode/SmpteTimecode.h"
#include "timecode/TimecodeUtilities.h"

namespace {

constexpr std::size_t kInputs = 1024;
constexpr AVRational kNtsc{30000, 1001};
constexpr AVRational kThirty{30, 1};

struct Inputs {
  std::array<int, kInputs> frames{};
  std::array<std::array<char, AV_TIMECODE_STR_SIZE>, kInputs> ntscText{};  // "HH:MM:SS;FF"
  std::array<std::array<char, AV_TIMECODE_STR_SIZE>, kInputs> thirtyText{};
  std::array<QString, kInputs> ntscLabel;
  std::array<QString, kInputs> thirtyLabel;
  AVTimecode ntsc{};
  AVTimecode thirty{};

  Inputs() {
    av_timecode_init(&ntsc, kNtsc, AV_TIMECODE_FLAG_DROPFRAME, 0, nullptr);
    av_timecode_init(&thirty, kThirty, 0, 0, nullptr);
    std::mt19937 random(12);
    std::uniform_int_distribution<int> day(0, 24 * 107892 - 1);
    for (std::size_t i = 0; i < kInputs; ++i) {
      frames[i] = day(random);
      av_timecode_make_string(&ntsc, ntscText[i].data(), frames[i]);
      av_timecode_make_string(&thirty, thirtyText[i].data(), frames[i]);
      ntscLabel[i] = QString::fromLatin1(ntscText[i].data());
      thirtyLabel[i] = QString::fromLatin1(thirtyText[i].data());
    }
  }
};

const Inputs& inputs() {
  static const Inputs shared;
  return shared;
}

// ---- Timecode text to frame count ----

void TextToFrames_Ours_DropAt30(benchmark::State& state) {
  const Inputs& in = inputs();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(TimecodeUtilities::totalFramesInTimeCode(in.ntscLabel[i], 30.0, true));
    i = (i + 1) % kInputs;
  }
}

void TextToFrames_Libav_Ntsc(benchmark::State& state) {
  const Inputs& in = inputs();
  std::size_t i = 0;
  for (auto _ : state) {
    AVTimecode tc;
    benchmark::DoNotOptimize(av_timecode_init_from_string(&tc, kNtsc, in.ntscText[i].data(), nullptr));
    benchmark::DoNotOptimize(tc.start);
    i = (i + 1) % kInputs;
  }
}

// The clip loader's call: the clip's rate and the flag clear.
void TextToFrames_Ours_Real2997(benchmark::State& state) {
  const Inputs& in = inputs();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(TimecodeUtilities::totalFramesInTimeCode(in.ntscLabel[i], 29.97, false));
    i = (i + 1) % kInputs;
  }
}

void TextToFrames_Ours_Whole30(benchmark::State& state) {
  const Inputs& in = inputs();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(TimecodeUtilities::totalFramesInTimeCode(in.thirtyLabel[i], 30));
    i = (i + 1) % kInputs;
  }
}

void TextToFrames_Libav_30(benchmark::State& state) {
  const Inputs& in = inputs();
  std::size_t i = 0;
  for (auto _ : state) {
    AVTimecode tc;
    benchmark::DoNotOptimize(av_timecode_init_from_string(&tc, kThirty, in.thirtyText[i].data(), nullptr));
    benchmark::DoNotOptimize(tc.start);
    i = (i + 1) % kInputs;
  }
}

// ---- Frame count to timecode text ----

void FramesToText_Ours_Whole30(benchmark::State& state) {
  const Inputs& in = inputs();
  std::size_t i = 0;
  for (auto _ : state) {
    QString text = TimecodeUtilities::createTimecodeFromFrames(in.frames[i], 30, false);
    benchmark::DoNotOptimize(text.constData());
    i = (i + 1) % kInputs;
  }
}

void FramesToText_Libav_30(benchmark::State& state) {
  const Inputs& in = inputs();
  char text[AV_TIMECODE_STR_SIZE];
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(av_timecode_make_string(&in.thirty, text, in.frames[i]));
    benchmark::ClobberMemory();
    i = (i + 1) % kInputs;
  }
}

void FramesToText_Ours_Real2997Drop(benchmark::State& state) {
  const Inputs& in = inputs();
  std::size_t i = 0;
  for (auto _ : state) {
    std::optional<QString> text = TimecodeUtilities::timecodeFromFrames(in.frames[i], 29.97, true);
    benchmark::DoNotOptimize(text->constData());
    i = (i + 1) % kInputs;
  }
}

void FramesToText_Libav_NtscDrop(benchmark::State& state) {
  const Inputs& in = inputs();
  char text[AV_TIMECODE_STR_SIZE];
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(av_timecode_make_string(&in.ntsc, text, in.frames[i]));
    benchmark::ClobberMemory();
    i = (i + 1) % kInputs;
  }
}

// ---- The player's clip labelling frame N ----

void ClipLabel_Ours_2997(benchmark::State& state) {
  const Inputs& in = inputs();
  const TimecodeUtilities clip(29.97, QStringLiteral("01:00:00;00"));
  std::size_t i = 0;
  for (auto _ : state) {
    QString text = clip.timecodeAtFrame(in.frames[i]);
    benchmark::DoNotOptimize(text.constData());
    i = (i + 1) % kInputs;
  }
}

// libavutil labelling a clip's frames from its start label.
void libavClipLabels(benchmark::State& state, AVRational rate, const char* start, int flags) {
  const Inputs& in = inputs();
  AVTimecode clip{};
  av_timecode_init_from_string(&clip, rate, start, nullptr);
  clip.flags |= flags;
  char text[AV_TIMECODE_STR_SIZE];
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(av_timecode_make_string(&clip, text, in.frames[i]));
    benchmark::ClobberMemory();
    i = (i + 1) % kInputs;
  }
}

void ClipLabel_Libav_NtscDrop(benchmark::State& state) { libavClipLabels(state, kNtsc, "01:00:00;00", 0); }

// ---- The running label (SMPTE counting) ----

void smpteClipLabels(benchmark::State& state, const SmpteTimecode& clip) {
  const Inputs& in = inputs();
  std::size_t i = 0;
  for (auto _ : state) {
    QString text = clip.labelAtFrame(in.frames[i]);
    benchmark::DoNotOptimize(text.constData());
    i = (i + 1) % kInputs;
  }
}

void SmpteLabel_Ours_2997Drop(benchmark::State& state) {
  smpteClipLabels(state, SmpteTimecode(30000.0 / 1001.0, QStringLiteral("01:00:00;00"), true));
}

void SmpteLabel_Ours_23976(benchmark::State& state) {
  smpteClipLabels(state, SmpteTimecode(24000.0 / 1001.0, QStringLiteral("01:00:00:00"), false));
}

void SmpteLabel_Libav_23976(benchmark::State& state) {
  libavClipLabels(state, AVRational{24000, 1001}, "01:00:00:00", AV_TIMECODE_FLAG_24HOURSMAX);
}

void SmpteCount_Ours_2997Drop(benchmark::State& state) {
  const Inputs& in = inputs();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(SmpteTimecode::frameNumberForLabel(in.ntscLabel[i], 30, true));
    i = (i + 1) % kInputs;
  }
}

}  // namespace

BENCHMARK(SmpteLabel_Ours_2997Drop);
BENCHMARK(ClipLabel_Libav_NtscDrop);
BENCHMARK(SmpteLabel_Ours_23976);
BENCHMARK(SmpteLabel_Libav_23976);
BENCHMARK(SmpteCount_Ours_2997Drop);
BENCHMARK(TextToFrames_Libav_Ntsc);
BENCHMARK(TextToFrames_Ours_DropAt30);
BENCHMARK(TextToFrames_Libav_Ntsc);
BENCHMARK(TextToFrames_Ours_Real2997);
BENCHMARK(TextToFrames_Ours_Whole30);
BENCHMARK(TextToFrames_Libav_30);
BENCHMARK(FramesToText_Ours_Whole30);
BENCHMARK(FramesToText_Libav_30);
BENCHMARK(FramesToText_Ours_Real2997Drop);
BENCHMARK(FramesToText_Libav_NtscDrop);
BENCHMARK(ClipLabel_Ours_2997);

BENCHMARK_MAIN();
