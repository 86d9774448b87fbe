/*
 * Reads, identifies and removes entries of one folder through a descriptor opened once in the
 * constructor, so names keep resolving in that same directory even if its path is later renamed or
 * replaced. The listing, identity, head and removal methods share this descriptor and return an
 * empty result or false when the open failed. The path-based functions and the file mode lookup
 * work without it.
 */
#include "platform/SafeFolder.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/Diagnostics.h"

namespace {

// Joins inode, size and modification time: inode 12, 340 bytes, 5 s and 7 ns give "12:340:5.7".
// The nanoseconds are not zero-padded, so compare the whole string and don't read the end as a
// decimal.
QByteArray fileIdentity(const struct stat& info) {
  return QByteArray::number(quint64(info.st_ino)) + ':' + QByteArray::number(qint64(info.st_size)) + ':' +
         QByteArray::number(qint64(info.st_mtim.tv_sec)) + '.' + QByteArray::number(qint64(info.st_mtim.tv_nsec));
}

}  // namespace

SafeFolder::SafeFolder(const QString& path)
    : fd_(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}

SafeFolder::~SafeFolder() {
  if (fd_ >= 0) ::close(fd_);
}

QStringList SafeFolder::entryNames() const {
  QStringList names;
  if (fd_ < 0) return names;
  // closedir() also closes the descriptor given to fdopendir(), so a duplicate is handed over and
  // fd_ stays open.
  const int copy = ::dup(fd_);
  if (copy < 0) return names;
  DIR* dir = ::fdopendir(copy);
  if (dir == nullptr) {
    ::close(copy);
    return names;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const QString name = QFile::decodeName(entry->d_name);
    if (name != QLatin1String(".") && name != QLatin1String("..")) names.append(name);
  }
  ::closedir(dir);
  return names;
}

QByteArray SafeFolder::regularFileIdentity(const QString& name) const {
  struct stat info {};
  // A slash would let the lookup leave the folder. Links are not followed, so a link fails the
  // regular file test whatever it points to.
  if (fd_ < 0 || name.isEmpty() || name.contains(QLatin1Char('/')) ||
      ::fstatat(fd_, QFile::encodeName(name).constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
    return {};
  return fileIdentity(info);
}

QByteArray SafeFolder::head(const QString& name, int size) const {
  if (fd_ < 0 || size <= 0) return {};
  const int file = ::openat(fd_, QFile::encodeName(name).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (file < 0) return {};
  QByteArray bytes(size, '\0');
  const ssize_t got = ::read(file, bytes.data(), size_t(size));
  ::close(file);
  if (got <= 0) return {};
  // A file shorter than size fills only part of the buffer; the zero padding is cut off.
  bytes.truncate(qsizetype(got));
  return bytes;
}

// With flags 0 a directory is refused, and a link is removed rather than its target.
bool SafeFolder::removeFile(const QString& name) const {
  return fd_ >= 0 && ::unlinkat(fd_, QFile::encodeName(name).constData(), 0) == 0;
}

QByteArray SafeFolder::identityOfRegularFile(const QString& path) {
  struct stat info {};
  if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
  return fileIdentity(info);
}

QString SafeFolder::makePrivateFolder(const QString& root, const QString& name) {
  QDir().mkpath(root);
  const QString path = root + QLatin1Char('/') + name;
  const QByteArray native = QFile::encodeName(path);
  // The second pass runs only when mkdir() finds that the name has just appeared; lstat() then
  // judges what is there.
  for (int attempt = 0; attempt < 2; ++attempt) {
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0) {
      if (::mkdir(native.constData(), 0700) == 0) return path;
      if (errno == EEXIST) continue;  // made meanwhile: look again
      Diagnostics::log(QStringLiteral("cannot create the temporary folder %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
      return path;
    }
    if (S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()) {
      // Any group or other bit triggers the reset: 0755 & 077 is 055, so the mode becomes 0700.
      if ((info.st_mode & 077) != 0) ::chmod(native.constData(), 0700);
      return path;
    }
    break;
  }
  QByteArray pattern = native + "-XXXXXX";
  // mkdtemp() writes the chosen name into pattern, which is decoded below.
  if (::mkdtemp(pattern.data()) == nullptr) {
    Diagnostics::log(QStringLiteral("temporary folder %1 is not private and no fresh one can be made").arg(path));
    return QString();
  }
  const QString fresh = QFile::decodeName(pattern);
  Diagnostics::log(QStringLiteral("temporary folder %1 is a link or not this user's; using %2").arg(path, fresh));
  return fresh;
}

int SafeFolder::newFileMode() {
  // umask() itself cannot be read without setting it, which would race with
  // other threads creating files; the kernel reports it here instead.
  QFile status(QStringLiteral("/proc/self/status"));
  if (status.open(QIODevice::ReadOnly)) {
    for (const QByteArray& line : status.readAll().split('\n')) {
      if (!line.startsWith("Umask:")) continue;
      bool ok = false;
      const int mask = line.mid(6).trimmed().toInt(&ok, 8);
      // The mask is octal: 0022 gives 0666 & ~0022 = 0644, and 0077 gives 0600.
      if (ok) return 0666 & ~mask;
    }
  }
  return 0644;
}
