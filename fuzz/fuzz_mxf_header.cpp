// MXF header bytes: the partition-pack test and every header item the
// recognisers read, as numbers and as hexadecimal text.
#include "formats/ConversionUtilities.h"
#include "formats/MXFKeyDirectory.h"
#include "formats/MXFUtilities.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::quiet();
  const QByteArrayView view(reinterpret_cast<const char*>(data), qsizetype(size));
  (void)MXFUtilities::bytesBeginWithMXFHeader(view);
  static const QList<MXFKey> keys = MXFKeyDirectory::keysWithValues();
  for (const MXFKey& key : keys) {
    for (bool convertHex : {true, false}) {
      const std::optional<QString> value = MXFUtilities::valueForKey(key, view, convertHex);
      if (value) (void)ConversionUtilities::textFromAsciiHexString(*value);
    }
  }
  if (size > 16) {
    const QByteArrayView pattern = view.first(16);
    (void)MXFUtilities::hexValuesFollowingKey(pattern, view.sliced(16), -1);
  }
  return 0;
}
