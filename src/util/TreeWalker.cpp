#include "util/TreeWalker.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/Diagnostics.h"

namespace {

constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

void logUnreadable(const QString& what, int error) {
  Diagnostics::log(QStringLiteral("cannot read folder %1: %2").arg(what, QString::fromLocal8Bit(std::strerror(error))));
}

// Reads all entries of an open folder (taking ownership of fd), sorted by name.
// Answers the DIR so that the caller can keep using its descriptor.
DIR* readAll(int fd, std::vector<TreeWalker::Listed>& out, int& error) {
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    error = errno;
    ::close(fd);
    return nullptr;
  }
  errno = 0;
  while (struct dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    unsigned char type = entry->d_type;
    if (type == DT_UNKNOWN) {
      struct stat status;
      if (fstatat(dirfd(dir), name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;  // vanished
      type = IFTODT(status.st_mode);
    }
    out.push_back({std::string(name), type});
    errno = 0;
  }
  error = errno;
  std::sort(out.begin(), out.end(), [](const TreeWalker::Listed& a, const TreeWalker::Listed& b) {
    return std::strcmp(a.name.c_str(), b.name.c_str()) < 0;
  });
  return dir;
}

struct Walk {
  const TreeWalker::Visitor& visit;
  const QString& start;
  bool complete = true;
  bool stopped = false;

  void folder(int fd, QByteArray& relative, int depth) {
    std::vector<TreeWalker::Listed> entries;
    int error = 0;
    DIR* dir = readAll(fd, entries, error);
    if (dir == nullptr || error != 0) {
      complete = false;
      logUnreadable(relative.isEmpty() ? start : start + QLatin1Char('/') + TreeWalker::decode(relative), error);
      if (dir == nullptr) return;
    }
    const int parentFd = dirfd(dir);
    const qsizetype base = relative.size();
    for (const TreeWalker::Listed& listed : entries) {
      if (stopped) break;
      relative.truncate(base);
      if (base > 0) relative.append('/');
      relative.append(listed.name.data(), qsizetype(listed.name.size()));
      const TreeWalker::Entry entry{parentFd, listed.name.c_str(), relative, listed.type, depth};
      const TreeWalker::Action action = visit(entry);
      if (action == TreeWalker::Action::Stop) {
        stopped = true;
        break;
      }
      if (action == TreeWalker::Action::SkipChildren || listed.type != DT_DIR) continue;
      // O_NOFOLLOW: a folder swapped for a link after the listing is not entered.
      const int child = openat(parentFd, listed.name.c_str(), kDirectoryFlags | O_NOFOLLOW);
      if (child < 0) {
        // Vanished since the listing, unreadable, or swapped for a link.
        const int openError = errno;
        complete = false;
        logUnreadable(start + QLatin1Char('/') + TreeWalker::decode(relative), openError);
        continue;
      }
      folder(child, relative, depth + 1);
    }
    relative.truncate(base);
    closedir(dir);
  }
};

}  // namespace

QString TreeWalker::decode(const QByteArray& bytes) { return QFile::decodeName(bytes); }
QByteArray TreeWalker::encode(const QString& path) { return QFile::encodeName(path); }

bool TreeWalker::walk(const QString& directory, const Visitor& visit) {
  const int fd = ::open(encode(directory).constData(), kDirectoryFlags);
  if (fd < 0) {
    const int openError = errno;
    logUnreadable(directory, openError);
    return false;
  }
  Walk walk{visit, directory};
  QByteArray relative;
  relative.reserve(512);
  walk.folder(fd, relative, 1);
  return walk.complete;
}

std::optional<std::vector<TreeWalker::Listed>> TreeWalker::list(const QString& directory, bool quiet) {
  const int fd = ::open(encode(directory).constData(), kDirectoryFlags);
  if (fd < 0) {
    const int openError = errno;
    if (!quiet) logUnreadable(directory, openError);
    return std::nullopt;
  }
  std::vector<Listed> entries;
  int error = 0;
  DIR* dir = readAll(fd, entries, error);
  if (dir == nullptr) {
    if (!quiet) logUnreadable(directory, error);
    return std::nullopt;
  }
  closedir(dir);
  if (error != 0 && !quiet) logUnreadable(directory, error);
  return entries;
}

bool TreeWalker::followedStatus(const Entry& entry, struct stat& status) {
  return fstatat(entry.parentFd, entry.name, &status, 0) == 0;
}

bool TreeWalker::ownStatus(const Entry& entry, struct stat& status) {
  return fstatat(entry.parentFd, entry.name, &status, AT_SYMLINK_NOFOLLOW) == 0;
}

bool TreeWalker::removeTreeAt(int parentFd, const char* name, int* error) {
  auto fail = [error](int code) {
    if (error != nullptr) *error = code;
    return false;
  };
  struct stat status;
  if (fstatat(parentFd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return fail(errno);
  if (!S_ISDIR(status.st_mode)) return unlinkat(parentFd, name, 0) == 0 || fail(errno);

  const int fd = openat(parentFd, name, kDirectoryFlags | O_NOFOLLOW);
  if (fd < 0) return fail(errno);
  std::vector<Listed> entries;
  int readError = 0;
  DIR* dir = readAll(fd, entries, readError);
  if (dir == nullptr) return fail(readError);
  bool ok = readError == 0 || fail(readError);
  for (const Listed& entry : entries) {
    if (!ok) break;
    ok = removeTreeAt(dirfd(dir), entry.name.c_str(), error);
  }
  closedir(dir);
  return ok && (unlinkat(parentFd, name, AT_REMOVEDIR) == 0 || fail(errno));
}

bool TreeWalker::removeTree(const QString& path, int* error) {
  // Split off the last component so that the item itself is handled through
  // its parent: a link given as the path is removed, not followed.
  QByteArray bytes = encode(path);
  while (bytes.size() > 1 && bytes.endsWith('/')) bytes.chop(1);
  if (bytes.isEmpty() || bytes == "/") {
    if (error != nullptr) *error = EINVAL;
    return false;
  }
  const qsizetype slash = bytes.lastIndexOf('/');
  const QByteArray parent = slash < 0 ? QByteArray(".") : (slash == 0 ? QByteArray("/") : bytes.left(slash));
  const QByteArray name = bytes.mid(slash + 1);
  if (name == "." || name == "..") {
    if (error != nullptr) *error = EINVAL;
    return false;
  }
  const int parentFd = ::open(parent.constData(), kDirectoryFlags);
  if (parentFd < 0) {
    if (error != nullptr) *error = errno;
    return false;
  }
  const bool ok = removeTreeAt(parentFd, name.constData(), error);
  ::close(parentFd);
  return ok;
}
