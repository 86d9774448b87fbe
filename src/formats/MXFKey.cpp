#include "formats/MXFKey.h"

#include "base/ByteReader.h"

#include <utility>

MXFKey::MXFKey(QByteArray globalKey, QByteArray localKey, QByteArray hexLocalKeyLength, QString keyDescription,
               uint32_t keyIndentifier)
    : globalKey_(std::move(globalKey)),
      localKey_(std::move(localKey)),
      hexLocalKeyLength_(std::move(hexLocalKeyLength)),
      keyDescription_(std::move(keyDescription)),
      keyIndentifier_(keyIndentifier) {}

qsizetype MXFKey::valueLength() const {
  // The table holds two length bytes; anything longer is not a length.
  const std::optional<uint64_t> length = ByteReader::bigEndian(hexLocalKeyLength_);
  return length && *length <= 0xFFFF ? static_cast<qsizetype>(*length) : 0;
}
