// The XDCAM HD clip metadata as a card holds it, read by the family's sidecar readers.
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::readSidecar(VolumeTypes::SonyXDCAMHD, "Clip/C0001.MXF", "Clip/C0001M01.XML", data, size);
  return 0;
}
