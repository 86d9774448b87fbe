// The P2 clip XML as a card holds it, read by the family's sidecar readers.
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::readSidecar(VolumeTypes::PanasonicP2, "CONTENTS/VIDEO/0001AB.MXF", "CONTENTS/CLIP/0001AB.XML", data, size);
  return 0;
}
