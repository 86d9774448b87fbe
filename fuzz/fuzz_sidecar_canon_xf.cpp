// The Canon XF clip XML as a card holds it, read by the family's sidecar readers.
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::readSidecar(VolumeTypes::CanonXF, "CONTENTS/CLIPS001/XF0001/XF000101.MXF", "CONTENTS/CLIPS001/XF0001/XF0001.XML", data, size);
  return 0;
}
