/*
 * Hashes bytes or a file's content with SHA-512, then turns the digest into text through one
 * shared base 58 conversion.
 */
#include "offload/C4Id.h"

#include <QCryptographicHash>
#include <QFile>

#include <array>

namespace {
constexpr char kAlphabet[] = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
// Enough for any 512-bit number: 58^87 < 2^512 < 58^88.
constexpr int kDigits = 88;
}  // namespace

QString C4Id::fromDigest(const QByteArray& digest) {
  // Long division of the number, 32 bits at a time, by 58: 88 rounds give
  // every digit, leading zeros ("1") included.
  std::array<uint32_t, 16> words{};
  // Bytes past 64 are ignored; a digest that ends early leaves the remaining low words zero.
  for (int i = 0; i < 16 && 4 * i + 3 < digest.size(); ++i)
    words[size_t(i)] = uint32_t(uint8_t(digest[4 * i])) << 24 | uint32_t(uint8_t(digest[4 * i + 1])) << 16 |
                       uint32_t(uint8_t(digest[4 * i + 2])) << 8 | uint32_t(uint8_t(digest[4 * i + 3]));
  QByteArray text(kDigits, '1');
  // Each round's remainder is the lowest digit left, so the text fills from the right.
  for (int position = kDigits - 1; position >= 0; --position) {
    uint64_t remainder = 0;
    for (uint32_t& word : words) {
      const uint64_t value = remainder << 32 | word;
      // Fits 32 bits: the carried remainder is at most 57, so value stays below 58 * 2^32.
      word = uint32_t(value / 58);
      remainder = value % 58;
    }
    text[position] = kAlphabet[remainder];
  }
  return QStringLiteral("c4") + QString::fromLatin1(text);
}

QString C4Id::ofBytes(const QByteArray& bytes) {
  return fromDigest(QCryptographicHash::hash(bytes, QCryptographicHash::Sha512));
}

std::optional<QString> C4Id::ofFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  QCryptographicHash hash(QCryptographicHash::Sha512);
  // A read error yields no ID, not one of partial content.
  if (!hash.addData(&file)) return std::nullopt;
  return fromDigest(hash.result());
}
