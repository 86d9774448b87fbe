// The XDCAM EX clip metadata as a card holds it, read by the family's sidecar readers.
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::readSidecar(VolumeTypes::SonyXDCAMEx, "BPAV/CLPR/123_0001_01/123_0001_01.MP4", "BPAV/CLPR/123_0001_01/123_0001_01M01.XML", data, size);
  return 0;
}
