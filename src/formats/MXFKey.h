#pragma once

// One MXF header item the reader looks for: a two-byte local tag of the
// SMPTE 377 header metadata sets and the two-byte value length that must
// follow it. The 16-byte global key only tells items apart inside Fenlo.

#include <QByteArray>
#include <QString>

#include <cstdint>

class MXFKey {
 public:
  MXFKey() = default;
  MXFKey(QByteArray globalKey, QByteArray localKey, QByteArray hexLocalKeyLength, QString keyDescription,
         uint32_t keyIndentifier);

  QByteArray globalKey() const { return globalKey_; }
  void setGlobalKey(const QByteArray& value) { globalKey_ = value; }
  QByteArray localKey() const { return localKey_; }
  void setLocalKey(const QByteArray& value) { localKey_ = value; }
  QByteArray hexLocalKeyLength() const { return hexLocalKeyLength_; }
  void setHexLocalKeyLength(const QByteArray& value) { hexLocalKeyLength_ = value; }
  QString keyDescription() const { return keyDescription_; }
  void setKeyDescription(const QString& value) { keyDescription_ = value; }
  uint32_t keyIndentifier() const { return keyIndentifier_; }
  void setKeyIndentifier(uint32_t value) { keyIndentifier_ = value; }

  // The bytes searched for in a file: local tag followed by its length.
  QByteArray searchPattern() const { return localKey_ + hexLocalKeyLength_; }
  // The length bytes as a big-endian number (0 when there are none).
  qsizetype valueLength() const;

  // Keys are the same item when their global keys are equal byte for byte.
  bool operator==(const MXFKey& other) const { return globalKey_ == other.globalKey_; }

 private:
  QByteArray globalKey_;
  QByteArray localKey_;
  QByteArray hexLocalKeyLength_;
  QString keyDescription_;
  uint32_t keyIndentifier_ = 0;
};
