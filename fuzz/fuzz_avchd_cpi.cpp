// AVCHD clip information (.CPI) bytes: the start-timecode field.
#include "formats/PanasonicAVCHDUtilities.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::quiet();
  (void)PanasonicAVCHDUtilities::startTimecodeFromClipInformation(
      QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
  return 0;
}
