// An AVCHD movie playlist as a card holds it: its play items, read by the card check.
#include "FuzzSupport.h"

#include "formats/AVCHDPlaylistIndex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)AVCHDPlaylistIndex::playItems(fuzzsupport::bytes(data, size));
  return 0;
}
