// A clip file as the card check reads its header: the first byte picks the
// kind (MXF, MP4, MTS), the rest is the file.
#include "FuzzSupport.h"

#include "formats/ClipFileCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::quiet();
  if (size == 0) return 0;
  static const char* const kNames[] = {"clip.MXF", "clip.MP4", "clip.MTS"};
  const QString path = fuzzsupport::scratch() + QStringLiteral("/") + QString::fromLatin1(kNames[data[0] % 3]);
  if (!fuzzsupport::put(path, fuzzsupport::bytes(data + 1, size - 1))) return 0;
  (void)ClipFileCheck::check(path);
  (void)ClipFileCheck::transportStreamSeconds(path);
  QFile::remove(path);
  return 0;
}
