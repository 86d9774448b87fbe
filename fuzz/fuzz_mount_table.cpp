// The mount table (/proc/self/mountinfo) with its escaped fields.
#include "platform/MountTable.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray text = fuzzsupport::bytes(data, size);
  (void)MountTable::parse(text);
  (void)MountTable::unescape(text);
  return 0;
}
