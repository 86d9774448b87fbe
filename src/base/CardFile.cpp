#include "base/CardFile.h"

#include <QFile>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>

bool CardFile::isSpecialFileSystemType(long type) {
  switch (type) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEVPTS_SUPER_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case BPF_FS_MAGIC:
    case PSTOREFS_MAGIC:
    case EFIVARFS_MAGIC:
    case SELINUX_MAGIC:
    case 0x62656570:  // configfs
    case 0x65735543:  // fusectl
    case 0x6e736673:  // nsfs
    case 0x50495045:  // pipefs
    case 0x534f434b:  // sockfs
      return true;
    default:
      return false;
  }
}

bool CardFile::isOnSpecialFileSystem(const QString& path) {
  struct statfs info {};
  if (::statfs(QFile::encodeName(path).constData(), &info) != 0) return false;
  return isSpecialFileSystemType(long(info.f_type));
}

int CardFile::open(const QString& path) {
  if (path.isEmpty()) {
    errno = ENOENT;
    return -1;
  }
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat info {};
  struct statfs system {};
  if (::fstat(fd, &info) != 0 || ::fstatfs(fd, &system) != 0) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return -1;
  }
  if (!S_ISREG(info.st_mode) || isSpecialFileSystemType(long(system.f_type))) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  // Reads of a regular file wait for the disk as usual.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

bool CardFile::isReadable(const QString& path) {
  const int fd = open(path);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool CardFile::mayHoldClip(const QString& path) {
  struct stat info {};
  if (path.isEmpty()) return false;
  // A path not there (a clip of a card that was taken out) has only its
  // name to go by, and nothing can be opened behind it.
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return errno == ENOENT;
  if (S_ISDIR(info.st_mode)) return !isOnSpecialFileSystem(path);
  return S_ISREG(info.st_mode) && isReadable(path);
}
