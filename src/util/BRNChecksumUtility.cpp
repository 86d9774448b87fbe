/*
 * Streams a file through an MD5 hash and gives the digest as hexadecimal text. Both public forms
 * rest on md5Digest and differ in how they write the digest and report a failure.
 */
#include "base/CardFile.h"
#include "util/BRNChecksumUtility.h"

#include <fcntl.h>
#include <unistd.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>

#include <cerrno>

namespace {

std::optional<QByteArray> md5Digest(const QString& path, std::size_t chunkSize) {
  // A read of 0 bytes returns 0, which the loop would take for the end of the file.
  if (chunkSize == 0) chunkSize = 4096;
  const int fd = CardFile::open(path);
  if (fd < 0) return std::nullopt;
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  QByteArray buffer(qsizetype(chunkSize), Qt::Uninitialized);
  QCryptographicHash hash(QCryptographicHash::Md5);
  bool failed = false;
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), chunkSize);
    if (got > 0) {
      hash.addData(QByteArrayView(buffer.constData(), got));
    } else if (got == 0) {
      // Only a read of 0 ends the file; a short read is hashed for the bytes it got, and one
      // interrupted by a signal is tried again.
      break;
    } else if (errno != EINTR) {
      failed = true;  // EISDIR for a folder, EIO for a failing card
      break;
    }
  }
  ::close(fd);
  if (failed) return std::nullopt;
  return hash.result();
}

}  // namespace

std::optional<QString> FileMD5HashCreateWithPath(const QString& path, std::size_t chunkSize) {
  const std::optional<QByteArray> digest = md5Digest(path, chunkSize);
  if (!digest) return std::nullopt;
  return QString::fromLatin1(digest->toHex());
}

QString BRNChecksumUtility::md5ChecksumForFile(const QString& path) {
  return FileMD5HashCreateWithPath(path, kChunkSize).value_or(QString());
}

QString BRNChecksumUtility::fileMD5(const QString& path) {
  const std::optional<QByteArray> digest = md5Digest(path, kChunkSize);
  if (!digest) return QStringLiteral("ERROR GETTING FILE MD5");
  QString text;
  text.reserve(32);
  // Without the unsigned char step a byte such as 0xe3 could be sign-extended and print as
  // "ffffffe3".
  for (const char byte : *digest) text += QString::asprintf("%02x", unsigned(static_cast<unsigned char>(byte)));
  return text;
}
