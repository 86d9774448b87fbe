// The JVC QuickTime clip information as a card holds it, read by the family's sidecar readers.
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::readSidecar(VolumeTypes::JVCQuickTime, "PRIVATE/JVC/CQAV/CLIP/C0001_01.MOV", "PRIVATE/JVC/CQAV/INFO/C0001_01.XML", data, size);
  return 0;
}
