#include "offload/OffloadHash.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

OffloadHash::OffloadHash(Format format) : format_(format) {
  if (format == Format::Xxh64) {
    xxh_ = XXH64_createState();
    XXH64_reset(xxh_, 0);
  } else {
    crypto_ = std::make_unique<QCryptographicHash>(format == Format::Md5 ? QCryptographicHash::Md5
                                                                         : QCryptographicHash::Sha1);
  }
}

OffloadHash::~OffloadHash() {
  if (xxh_) XXH64_freeState(xxh_);
}

void OffloadHash::add(const char* data, qsizetype length) {
  if (xxh_)
    XXH64_update(xxh_, data, size_t(length));
  else
    crypto_->addData(QByteArrayView(data, length));
}

QString OffloadHash::hexDigest() const {
  if (xxh_) {
    XXH64_canonical_t canonical;
    XXH64_canonicalFromHash(&canonical, XXH64_digest(xxh_));
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(canonical.digest), sizeof canonical.digest).toHex());
  }
  return QString::fromLatin1(crypto_->result().toHex());
}

QString OffloadHash::name(Format format) {
  switch (format) {
    case Format::Xxh64: return QStringLiteral("xxh64");
    case Format::Md5: return QStringLiteral("md5");
    case Format::Sha1: return QStringLiteral("sha1");
  }
  return {};
}

std::optional<OffloadHash::Format> OffloadHash::fromName(const QString& name) {
  for (Format format : {Format::Xxh64, Format::Md5, Format::Sha1})
    if (OffloadHash::name(format) == name) return format;
  return std::nullopt;
}

std::optional<QString> OffloadHash::ofFile(const QString& path, Format format, QString* reason) {
  auto fail = [reason](const char* what, int error) -> std::optional<QString> {
    if (reason) *reason = QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(strerror(error)));
    return std::nullopt;
  };
  const QByteArray name = QFile::encodeName(path);
  int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail("cannot open", errno);
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    return fail("not a regular file", EINVAL);
  }
  // What was just written may still sit in the page cache: the hash must be
  // of what the disk gives back. The file is flushed and its cached pages
  // dropped, then read directly from the disk where the file system allows
  // (else through the now empty cache).
  ::fdatasync(fd);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  const int direct = ::open(name.constData(), O_RDONLY | O_DIRECT | O_CLOEXEC);
  if (direct >= 0) {
    ::close(fd);
    fd = direct;
  } else {
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  }
  // A multiple of every logical block size, and two requests of the disk at once.
  constexpr size_t kBlock = 8 << 20;
  // One buffer per thread for all its files: a fresh one would be mapped
  // and cleared by the kernel for every file.
  thread_local std::unique_ptr<char, decltype(&std::free)> buffer(
      static_cast<char*>(std::aligned_alloc(4096, kBlock)), &std::free);
  OffloadHash hash(format);
  for (;;) {
    ssize_t got = ::read(fd, buffer.get(), kBlock);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EINVAL && direct >= 0) {
      // Some file systems accept O_DIRECT at open and refuse the read.
      ::close(fd);
      return ofFileCached(path, format, reason);
    }
    if (got < 0) {
      const int error = errno;
      ::close(fd);
      return fail("cannot read", error);
    }
    if (got == 0) break;
    hash.add(buffer.get(), got);
  }
  ::close(fd);
  return hash.hexDigest();
}

std::optional<QString> OffloadHash::ofFileCached(const QString& path, Format format, QString* reason) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (reason) *reason = QStringLiteral("cannot open: %1").arg(QString::fromLocal8Bit(strerror(errno)));
    return std::nullopt;
  }
  ::fdatasync(fd);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  OffloadHash hash(format);
  std::vector<char> buffer(4 << 20);
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      if (reason) *reason = QStringLiteral("cannot read: %1").arg(QString::fromLocal8Bit(strerror(errno)));
      ::close(fd);
      return std::nullopt;
    }
    if (got == 0) break;
    hash.add(buffer.data(), got);
  }
  ::close(fd);
  return hash.hexDigest();
}
