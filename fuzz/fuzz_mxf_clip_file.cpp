// An MXF clip file as a card holds it, read by a family that reads nothing
// but the clip (Canon XF): the header and footer windows read from the file,
// then every value the family asks of them.
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::readClip(VolumeTypes::CanonXF, "CONTENTS/CLIPS001/XF0001/XF000101.MXF", data, size);
  return 0;
}
