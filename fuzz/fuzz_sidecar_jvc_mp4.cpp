// The JVC MP4 clip metadata as a card holds it, read by the family's sidecar readers.
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::readSidecar(VolumeTypes::JVCMP4, "PRIVATE/JVC/BPAV/CLPR/JVCA0001_01/JVCA0001_01.MP4", "PRIVATE/JVC/BPAV/CLPR/JVCA0001_01/JVCA0001_01M01.XML", data, size);
  return 0;
}
