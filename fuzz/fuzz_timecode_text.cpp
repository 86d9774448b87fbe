// Timecode and frame-rate texts as sidecars and reports give them.
#include "timecode/TimecodeUtilities.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte picks the numbers the arithmetic is asked with.
  const uint8_t pick = data[0];
  const QString text = fuzzsupport::text(data + 1, size - 1);
  const bool drop = (pick & 1) != 0;
  const int32_t rate = int32_t(pick >> 1) - 8;
  (void)TimecodeUtilities::isValidTimeCode(text);
  (void)TimecodeUtilities::timecodeIsDropFrame(text);
  (void)TimecodeUtilities::timecodeHasDropFrameIndicator(text);
  (void)TimecodeUtilities::augmentTimecodeDropFrame(text, drop);
  (void)TimecodeUtilities::totalFramesInTimeCode(text, double(rate) / 1.001, drop);
  (void)TimecodeUtilities::totalFramesInTimeCode(text, rate);
  (void)TimecodeUtilities::incrementTimecode(text, int32_t(pick) * 977 - 60000, rate);
  (void)TimecodeUtilities::reverseTimecodeString(text);
  const VideoFrameRate described = TimecodeUtilities::videoFrameRateFromFrameRateDescription(text);
  (void)TimecodeUtilities::framesRepresentedByTimecode(text, described);
  (void)TimecodeUtilities::videoFrameRateIsDropFrame(described);
  (void)TimecodeUtilities::timecodeSeriesForStartTimecode(text, int32_t(pick % 5), double(rate), drop);
  bool number = false;
  const double value = text.toDouble(&number);
  if (number && value > -1e9 && value < 1e9) {
    (void)TimecodeUtilities::frameRateForDouble(value);
    (void)TimecodeUtilities::timecodeFromFrames(int32_t(value), double(rate), drop);
  }
  return 0;
}
