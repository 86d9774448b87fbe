#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The C4 ID of a byte string (SMPTE ST 2114): its SHA-512 digest read as one
// big-endian number, written in base 58 and left-padded with "1" to 88
// characters, after the prefix "c4".
class C4Id {
 public:
  static QString ofBytes(const QByteArray& bytes);
  static std::optional<QString> ofFile(const QString& path);
  // The base 58 text of a 64-byte big-endian number, padded to 88 characters.
  static QString fromDigest(const QByteArray& digest);
};
