#include "util/TreeWalker.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include "base/Diagnostics.h"

namespace {

constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

void logUnreadable(const QString& what, int error) {
  Diagnostics::log(QStringLiteral("cannot read folder %1: %2").arg(what, QString::fromLocal8Bit(std::strerror(error))));
}

// Reads all entries of an open folder, sorted by name, in large batches
// straight from the kernel (no directory stream: it would cost two more
// calls per folder). Answers 0 or the errno of the read that failed; fd stays open.
int readAll(int fd, std::vector<TreeWalker::Listed>& out) {
  constexpr size_t kBatchBytes = 64 * 1024;
  thread_local std::unique_ptr<char[]> batch(new char[kBatchBytes]);
  for (;;) {
    const ssize_t got = getdents64(fd, batch.get(), kBatchBytes);
    if (got == 0) return 0;
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(batch.get() + at);
      at += entry->d_reclen;
      const char* name = entry->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      unsigned char type = entry->d_type;
      if (type == DT_UNKNOWN) {
        struct stat status;
        if (fstatat(fd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;  // vanished
        type = IFTODT(status.st_mode);
      }
      out.push_back({std::string(name), type});
    }
  }
}

void sortByName(std::vector<TreeWalker::Listed>& entries) {
  std::sort(entries.begin(), entries.end(), [](const TreeWalker::Listed& a, const TreeWalker::Listed& b) {
    return std::strcmp(a.name.c_str(), b.name.c_str()) < 0;
  });
}

// Whether a name reaches the rest of Fenlo under its own bytes: names are
// carried as text, so one whose bytes are not valid UTF-8 would come back as
// a path that does not exist.
bool nameSurvivesText(const std::string& name) {
  // Plain ASCII, by far the commonest, survives without a round trip.
  if (std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) return true;
  const QByteArray bytes = QByteArray::fromRawData(name.data(), qsizetype(name.size()));
  return QFile::encodeName(QFile::decodeName(bytes)) == bytes;
}

TreeWalker::SkipObserver& skipObserver() {
  static TreeWalker::SkipObserver observer;
  return observer;
}

// Walks on any thread read the observer while it may be set.
std::mutex& skipObserverLock() {
  static std::mutex lock;
  return lock;
}

void reportSkipped(const QString& folder, int count, TreeWalker::SkipReason reason) {
  if (count == 0) return;
  const QString why = reason == TreeWalker::SkipReason::NotUtf8 ? QStringLiteral("are not valid UTF-8")
                                                                : QStringLiteral("would make paths longer than %1 bytes")
                                                                      .arg(PATH_MAX - 1);
  Diagnostics::log(QStringLiteral("skipped %1 names in folder %2 that %3").arg(count).arg(folder, why));
  TreeWalker::SkipObserver observer;
  {
    const std::lock_guard<std::mutex> hold(skipObserverLock());
    observer = skipObserver();
  }
  if (observer) observer(folder, count, reason);
}

// One open folder of the walk. Its entries are listed when it is entered, so
// a folder needs its descriptor afterwards only to reach its children; far
// above the current folder the descriptor is closed and opened again from
// the child through ".." on the way back (checked to be the same folder).
struct Frame {
  int descriptor = -1;
  std::vector<TreeWalker::Listed> entries;
  size_t next = 0;
  qsizetype base = 0;  // length of the folder's own relative path
  int depth = 1;
  dev_t device = 0;
  ino_t inode = 0;
  int notUtf8 = 0;
  int tooLong = 0;

  int fd() const { return descriptor; }
  bool isOpen() const { return descriptor >= 0; }
  void close() {
    if (descriptor >= 0) ::close(descriptor);
    descriptor = -1;
  }
};

// Descriptors a walk keeps open at most, whatever the depth of the tree.
constexpr size_t kMaxOpenFolders = 64;

class Walk {
 public:
  Walk(const TreeWalker::Visitor& visit, const QString& start) : visit_(visit), start_(start) {
    prefixBytes_ = TreeWalker::encode(start).size() + 1;
  }

  bool run(int fd) {
    QByteArray relative;
    relative.reserve(512);
    if (!enter(fd, relative, 1)) return false;
    while (!stack_.empty()) {
      Frame& frame = stack_.back();
      if (stopped_ || frame.next == frame.entries.size()) {
        leave(relative);
        continue;
      }
      const TreeWalker::Listed& listed = frame.entries[frame.next++];
      if (!nameSurvivesText(listed.name)) {
        ++frame.notUtf8;
        continue;
      }
      relative.truncate(frame.base);
      if (frame.base > 0) relative.append('/');
      relative.append(listed.name.data(), qsizetype(listed.name.size()));
      if (prefixBytes_ + relative.size() >= PATH_MAX) {
        ++frame.tooLong;
        continue;
      }
      const TreeWalker::Entry entry{frame.fd(), listed.name.c_str(), relative, listed.type, frame.depth};
      const TreeWalker::Action action = visit_(entry);
      if (action == TreeWalker::Action::Stop) {
        stopped_ = true;
        continue;
      }
      if (action == TreeWalker::Action::SkipChildren || listed.type != DT_DIR) continue;
      // O_NOFOLLOW: a folder swapped for a link after the listing is not entered.
      const int child = openat(frame.fd(), listed.name.c_str(), kDirectoryFlags | O_NOFOLLOW);
      if (child < 0) {
        // Vanished since the listing, unreadable, or swapped for a link.
        complete_ = false;
        logUnreadable(pathOf(relative), errno);
        continue;
      }
      enter(child, relative, frame.depth + 1);
    }
    return complete_;
  }

 private:
  QString pathOf(const QByteArray& relative) const {
    return relative.isEmpty() ? start_ : start_ + QLatin1Char('/') + TreeWalker::decode(relative);
  }

  // Lists the folder open on fd (taking it over) and makes it the current one.
  bool enter(int fd, const QByteArray& relative, int depth) {
    Frame frame;
    struct stat status {};
    if (fstat(fd, &status) == 0) {
      frame.device = status.st_dev;
      frame.inode = status.st_ino;
    }
    const int error = readAll(fd, frame.entries);
    sortByName(frame.entries);
    frame.descriptor = fd;
    if (error != 0) {
      complete_ = false;
      logUnreadable(pathOf(relative), error);
    }
    frame.base = relative.size();
    frame.depth = depth;
    if (stack_.size() - closedBelow_ >= kMaxOpenFolders) {
      // The start stays open; the oldest open folder below it is closed.
      stack_[closedBelow_ + 1].close();
      ++closedBelow_;
    }
    stack_.push_back(std::move(frame));
    return true;
  }

  void leave(QByteArray& relative) {
    Frame& frame = stack_.back();
    if (!frame.isOpen()) --closedBelow_;  // left out after a failed reopen
    relative.truncate(frame.base);
    reportSkipped(pathOf(relative), frame.notUtf8, TreeWalker::SkipReason::NotUtf8);
    reportSkipped(pathOf(relative), frame.tooLong, TreeWalker::SkipReason::PathTooLong);
    int parent = -1;
    if (stack_.size() >= 2 && !stack_[stack_.size() - 2].isOpen() && frame.isOpen()) {
      parent = openat(frame.fd(), "..", kDirectoryFlags | O_NOFOLLOW);
    }
    frame.close();
    stack_.pop_back();
    if (stack_.empty() || stack_.back().isOpen()) return;
    Frame& above = stack_.back();
    relative.truncate(above.base);
    struct stat status {};
    if (parent < 0 || fstat(parent, &status) != 0 || status.st_dev != above.device || status.st_ino != above.inode) {
      if (parent >= 0) ::close(parent);
      // Moved while the walk was below it: the rest of it is left out.
      complete_ = false;
      logUnreadable(pathOf(relative), ESTALE);
      above.next = above.entries.size();
      return;
    }
    above.descriptor = parent;
    --closedBelow_;
  }

  const TreeWalker::Visitor& visit_;
  const QString& start_;
  qsizetype prefixBytes_ = 0;
  std::vector<Frame> stack_;
  size_t closedBelow_ = 0;  // folders above the current run whose descriptors are closed
  bool complete_ = true;
  bool stopped_ = false;
};

}  // namespace

TreeWalker::SkipObserver TreeWalker::setSkipObserver(SkipObserver observer) {
  const std::lock_guard<std::mutex> hold(skipObserverLock());
  SkipObserver previous = std::move(skipObserver());
  skipObserver() = std::move(observer);
  return previous;
}

QString TreeWalker::decode(const QByteArray& bytes) { return QFile::decodeName(bytes); }
QByteArray TreeWalker::encode(const QString& path) { return QFile::encodeName(path); }

bool TreeWalker::walk(const QString& directory, const Visitor& visit) {
  const int fd = ::open(encode(directory).constData(), kDirectoryFlags);
  if (fd < 0) {
    const int openError = errno;
    logUnreadable(directory, openError);
    return false;
  }
  return Walk(visit, directory).run(fd);
}

std::optional<std::vector<TreeWalker::Listed>> TreeWalker::list(const QString& directory, bool quiet) {
  const int fd = ::open(encode(directory).constData(), kDirectoryFlags);
  if (fd < 0) {
    const int openError = errno;
    if (!quiet) logUnreadable(directory, openError);
    return std::nullopt;
  }
  std::vector<Listed> entries;
  const int error = readAll(fd, entries);
  ::close(fd);
  sortByName(entries);
  if (error != 0 && !quiet) logUnreadable(directory, error);
  const auto kept = std::remove_if(entries.begin(), entries.end(), [](const Listed& e) { return !nameSurvivesText(e.name); });
  const int skipped = int(entries.end() - kept);
  entries.erase(kept, entries.end());
  if (!quiet) reportSkipped(directory, skipped, SkipReason::NotUtf8);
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
  const int readError = readAll(fd, entries);
  sortByName(entries);
  bool ok = readError == 0 || fail(readError);
  for (const Listed& entry : entries) {
    if (!ok) break;
    ok = removeTreeAt(fd, entry.name.c_str(), error);
  }
  ::close(fd);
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
