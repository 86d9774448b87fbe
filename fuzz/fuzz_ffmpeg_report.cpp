// The ffmpeg tool's report (its standard error for one input) as the
// fallback family reads it.
#include "probe/FFmpegUtilities.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::quiet();
  const QString report = fuzzsupport::text(data, size);
  (void)FFmpegUtilities::reportShowsReadableFile(report);
  (void)FFmpegUtilities::entriesForFFmpegResult(report);
  (void)FFmpegUtilities::valueFromResult(report, QStringLiteral("Duration:"), QStringLiteral(","));
  (void)FFmpegUtilities::valueFromResult(report, QStringLiteral("timecode"), QStringLiteral(":"));
  (void)FFmpegUtilities::findFFmpegVideoCodec(report);
  (void)FFmpegUtilities::findFFmpegAudioCodec(report);
  (void)FFmpegUtilities::findFFmpegVideoDimensions(report);
  (void)FFmpegUtilities::findFFmpegAudioRate(report);
  (void)FFmpegUtilities::reportWithoutFileText(report, {QStringLiteral("/media/card/CLIP.MXF")});
  return 0;
}
