#include "offload/CardOffload.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <cstring>
#include <memory>
#include <vector>
#include <utility>

#include "base/Diagnostics.h"
#include "base/ReplacementFile.h"
#include "util/TreeWalker.h"

namespace {

// Blocks of the card in flight: large enough for the disk to stream, a
// multiple of every logical block size so that copies can bypass the cache.
constexpr size_t kBlockSize = 8 << 20;
constexpr int kBlocksInFlight = 8;
constexpr size_t kDirectAlignment = 4096;
// Copies of a destination read back at once: one reading while another
// waits for its flushes keeps the disk busy.
constexpr int kChecksAtOnce = 2;

QString errnoText(int error) { return QString::fromLocal8Bit(strerror(error)); }

QString canonical(const QString& path) { return QFileInfo(path).canonicalFilePath(); }

bool isInside(const QString& path, const QString& folder) {
  return path == folder || path.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
}

QDateTime modificationDate(const struct stat& status) {
  return QDateTime::fromSecsSinceEpoch(status.st_mtim.tv_sec);
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// A temporary name left by a run that was stopped never holds a finished file.
bool isLeftoverTemporary(const QString& name) { return ReplacementFile::isReservedName(name); }

// Fills the block unless the file ends first: whole blocks keep every write aligned.
ssize_t readBlock(int fd, char* data, size_t length) {
  size_t filled = 0;
  while (filled < length) {
    const ssize_t got = ::read(fd, data + filled, length - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    filled += size_t(got);
  }
  return ssize_t(filled);
}

// Puts a hard link of target in the place of the file at name, in one rename.
bool replaceByLink(const QByteArray& target, const QByteArray& name) {
  ReplacementFile place(QFile::decodeName(name), ReplacementFile::Style{true, false});
  if (!place.isReserved()) return false;
  const QByteArray temporary = QFile::encodeName(place.path());
  ::unlink(temporary.constData());
  return ::link(target.constData(), temporary.constData()) == 0 &&
         ::rename(temporary.constData(), name.constData()) == 0;  // else the reserved name goes with place
}

// Every name in a folder, whatever its bytes.
qint64 entryCount(const QString& folder) {
  DIR* dir = ::opendir(QFile::encodeName(folder).constData());
  if (dir == nullptr) return 0;  // the walk has told that it cannot be read
  qint64 count = 0;
  while (const struct dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    ++count;
  }
  ::closedir(dir);
  return count;
}

QByteArray linkText(int folderFd, const char* name) {
  QByteArray text(4096, Qt::Uninitialized);
  const ssize_t length = ::readlinkat(folderFd, name, text.data(), size_t(text.size()));
  if (length < 0 || length >= text.size()) return {};
  text.truncate(length);
  return text;
}

}  // namespace

struct CardOffload::Block {
  std::unique_ptr<char, decltype(&std::free)> data{static_cast<char*>(std::aligned_alloc(kDirectAlignment, kBlockSize)),
                                                   &std::free};
  int users = 0;  // the writers still to write it
};

struct CardOffload::SourceFile {
  QString relativePath;
  qint64 size = 0;
  bool sparse = false;   // fewer blocks than its size: holes are looked for
  QString hardLinkOf;    // another name of the same file, listed before this one
};

struct CardOffload::SourceLink {
  QString relativePath;
  QByteArray target;  // the link's own text, never followed
  struct timespec modified {};
};

// One destination of a copy. Its copies are written by a thread of its own
// and read back and moved into place by others, so the card's next block is
// read while the last one is written and earlier files are proven: the card
// and the disk of each destination work at once.
struct CardOffload::Destination {
  struct Check {
    QString relativePath;
    QString finalPath;
    std::unique_ptr<ReplacementFile> temporary;  // none: compare the file already there
    QString digest;
    AscMhlHistory::Entry entry;
    QString knownHash;     // what the history says the file already there held, in this run's format
    bool replace = false;  // the new copy takes the place of a copy that had changed
  };

  // One file being written into the destination: straight to the disk
  // while the blocks stay aligned, through the page cache for the tail or
  // where the file system refuses direct writes (then its write-back is
  // started block by block, so the flush before the re-read has little left).
  struct Write {
    QString relativePath;
    QString finalPath;
    std::unique_ptr<ReplacementFile> temporary;  // none: compare the file already there
    bool copying = false;                        // set before the first block, never changed
    QString knownHash;
    bool replace = false;
    bool holes = false;  // a hole was skipped: the size is set at the end
    int fd = -1;
    bool direct = false;
    bool failed = false;
    off_t written = 0;
    mode_t mode = 0;
    struct timespec times[2] {};

    void open() {
      const QByteArray name = QFile::encodeName(temporary->path());
      fd = ::open(name.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_DIRECT);
      direct = fd >= 0;
      if (fd < 0 && errno == EINVAL) fd = ::open(name.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    }
    void leaveDirect() {
      if (!direct) return;
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_DIRECT);
      direct = false;
    }
    bool put(const char* data, size_t length, int* error) {
      if (length % kDirectAlignment != 0) leaveDirect();
      const off_t start = written;
      while (length > 0) {
        const ssize_t put = ::write(fd, data, length);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0 && errno == EINVAL && direct) {  // refused after all, or no longer aligned
          leaveDirect();
          continue;
        }
        if (put <= 0) {
          *error = put < 0 ? errno : ENOSPC;
          return false;
        }
        data += put;
        length -= size_t(put);
        written += put;
      }
      if (!direct) ::sync_file_range(fd, start, written - start, SYNC_FILE_RANGE_WRITE);
      return true;
    }
    // A hole of the card's file: nothing is written, so it stays a hole.
    bool skip(size_t length, int* error) {
      written += off_t(length);
      holes = true;
      if (::lseek(fd, written, SEEK_SET) >= 0) return true;
      *error = errno;
      return false;
    }
  };
  // A block for the writer, or the end of a file (no block).
  struct Piece {
    std::shared_ptr<Write> write;
    Block* block = nullptr;
    size_t length = 0;
    bool hole = false;  // length bytes of a hole, with no block
    bool keep = false;  // at the end: the file was read whole and unchanged, so it is checked
    AscMhlHistory::Entry entry;
  };

  QString folder;
  AscMhlHistory history;
  QList<AscMhlHistory::Entry> entries;
  DestinationResult result;
  std::atomic_bool active{true};
  QSet<QString> cleanedFolders;

  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Check> queue;
  bool closed = false;
  std::vector<std::thread> workers;
  std::deque<Piece> pieces;
  bool writesClosed = false;
  std::thread writer;
  qint64 linksMade = 0;

  explicit Destination(const QString& copyFolder) : folder(copyFolder), history(copyFolder) { result.folder = copyFolder; }
};

CardOffload::CardOffload(Options options) : options_(std::move(options)) {
  if (options_.name.isNull()) options_.name = QFileInfo(canonical(options_.source)).fileName();
}

QStringList CardOffload::ignorePatterns() {
  return {QString::fromLatin1(AscMhlHistory::kFolderName), QString::fromLatin1(AscMhlHistory::kFolderName) + '/'};
}

std::optional<QString> CardOffload::validate(Options& options) {
  const QFileInfo source(options.source);
  if (!source.isDir()) return QStringLiteral("%1 is not a folder").arg(options.source);
  const QString sourcePath = canonical(options.source);
  if (options.name.isNull()) options.name = QFileInfo(sourcePath).fileName();
  if (options.name.isEmpty() || options.name == QLatin1String(".") || options.name == QLatin1String("..") ||
      options.name.contains(QLatin1Char('/')))
    return QStringLiteral("%1 cannot be the name of a copy").arg(options.name);
  if (options.destinations.isEmpty()) return QStringLiteral("no destination given");
  QStringList seen;
  for (const QString& destination : options.destinations) {
    if (!QFileInfo(destination).isDir()) return QStringLiteral("%1 is not a folder").arg(destination);
    const QString path = canonical(destination);
    if (isInside(path, sourcePath)) return QStringLiteral("%1 is inside the source %2").arg(destination, options.source);
    if (seen.contains(path)) return QStringLiteral("%1 is given twice").arg(destination);
    const QString copy = path + QLatin1Char('/') + options.name;
    if (QFileInfo::exists(copy) && canonical(copy) == sourcePath)
      return QStringLiteral("%1 would copy the source onto itself").arg(destination);
    seen.append(path);
  }
  return std::nullopt;
}

bool CardOffload::listSource(QList<SourceFile>& files, QStringList& folders, QList<SourceLink>& links,
                             Result& result) {
  std::map<QString, qint64> visited;  // entries the walk showed, by folder ("" for the card's own)
  std::map<std::pair<dev_t, ino_t>, QString> firstNames;  // of files with more than one name
  const bool whole = TreeWalker::walk(options_.source, [&](const TreeWalker::Entry& entry) {
    const QString relative = TreeWalker::decode(entry.relativePath);
    const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
    ++visited[slash < 0 ? QString() : relative.left(slash)];
    if (entry.depth == 1 && relative == QLatin1String(AscMhlHistory::kFolderName))
      return TreeWalker::Action::SkipChildren;
    struct stat status {};
    if (entry.type == DT_DIR) {
      folders.append(relative);
      return TreeWalker::Action::Continue;
    }
    if (entry.type == DT_LNK) {
      // A link is part of the card as a link: its text is copied, whatever it
      // points at, and never followed (a folder link would copy what is not
      // on the card, or loop).
      const QByteArray target = linkText(entry.parentFd, entry.name);
      if (target.isEmpty() || !TreeWalker::ownStatus(entry, status))
        result.problems.append({{}, relative, QStringLiteral("is a link that cannot be read: %1").arg(errnoText(errno))});
      else
        links.append({relative, target, status.st_mtim});
      return TreeWalker::Action::Continue;
    }
    if (!TreeWalker::ownStatus(entry, status)) {
      result.problems.append({{}, relative, QStringLiteral("cannot be read: %1").arg(errnoText(errno))});
      return TreeWalker::Action::Continue;
    }
    if (!S_ISREG(status.st_mode)) {
      result.problems.append({{}, relative, QStringLiteral("is not a regular file; not copied")});
      return TreeWalker::Action::Continue;
    }
    SourceFile file{relative, qint64(status.st_size), qint64(status.st_blocks) * 512 < qint64(status.st_size), {}};
    if (status.st_nlink > 1) {
      const auto [first, added] = firstNames.try_emplace({status.st_dev, status.st_ino}, relative);
      if (!added) {
        file.hardLinkOf = first->second;
        ++result.hardLinksInSource;
      }
    }
    if (file.sparse && file.hardLinkOf.isEmpty()) ++result.sparseFilesInSource;
    files.append(file);
    return TreeWalker::Action::Continue;
  });
  if (!whole) result.problems.append({{}, {}, QStringLiteral("a folder of the source could not be read")});
  // The walk leaves out names it cannot give as text (not UTF-8, too long):
  // such a file would not be copied, so the card is not safe to format.
  QStringList listed{QString()};
  listed += folders;
  for (const QString& folder : listed) {
    const qint64 left = entryCount(options_.source + (folder.isEmpty() ? QString() : QLatin1Char('/') + folder)) -
                        visited[folder];
    if (left > 0)
      result.problems.append({{}, folder, QStringLiteral("holds %1 name%2 that cannot be copied (not UTF-8, or too long)")
                                              .arg(left)
                                              .arg(left == 1 ? "" : "s")});
  }
  result.filesInSource = files.size();
  result.linksInSource = links.size();
  return whole;
}

// Makes each link of the card in every destination with the same text. A
// link already there with that text counts; anything else there is kept
// and reported.
void CardOffload::copyLinks(const QList<SourceLink>& links, std::vector<std::unique_ptr<Destination>>& destinations,
                            const std::function<void(const QString&, const QString&, const QString&)>& report) {
  for (auto& destination : destinations) {
    QSet<QString> touched;
    for (const SourceLink& link : links) {
      if (!destination->active) break;
      const QString path = destination->folder + QLatin1Char('/') + link.relativePath;
      const QByteArray name = QFile::encodeName(path);
      if (::symlink(link.target.constData(), name.constData()) != 0) {
        const int error = errno;
        struct stat existing {};
        if (error != EEXIST || ::lstat(name.constData(), &existing) != 0 || !S_ISLNK(existing.st_mode) ||
            linkText(AT_FDCWD, name.constData()) != link.target) {
          report(destination->folder, link.relativePath,
                 error == EEXIST ? QStringLiteral("exists as something else than the card's link; not overwritten")
                                 : QStringLiteral("cannot be made as a link: %1").arg(errnoText(error)));
          continue;
        }
      } else {
        const struct timespec times[2] = {link.modified, link.modified};
        ::utimensat(AT_FDCWD, name.constData(), times, AT_SYMLINK_NOFOLLOW);
        touched.insert(QFileInfo(path).absolutePath());
      }
      ++destination->linksMade;
    }
    // The links count once their folders are on the disk.
    for (const QString& folder : touched) ReplacementFile::flushFolderOf(folder + QStringLiteral("/."));
    destination->result.linksVerified = destination->linksMade;
  }
}

CardOffload::Result CardOffload::run(const std::function<void(const Progress&)>& progress,
                                     const std::atomic_bool* cancel) {
  Result result = options_.verifyOnly ? verify(progress, cancel) : copy(progress, cancel);
  bool everyFile = !result.cancelled && result.problems.isEmpty();
  for (const DestinationResult& destination : result.destinations)
    everyFile = everyFile && !destination.stopped && destination.filesVerified == result.filesInSource &&
                destination.linksVerified == result.linksInSource;
  result.safeToFormat = everyFile;
  return result;
}

CardOffload::Result CardOffload::copy(const std::function<void(const Progress&)>& progress,
                                      const std::atomic_bool* cancel) {
  Result result;
  QList<SourceFile> files;
  QStringList folders;
  QList<SourceLink> links;
  listSource(files, folders, links, result);
  QElapsedTimer clock;
  clock.start();
  std::mutex resultMutex;  // problems and counters, shared with the destinations' threads
  auto report = [&](const QString& destination, const QString& path, const QString& message) {
    std::lock_guard lock(resultMutex);
    result.problems.append({destination, path, message});
  };

  std::vector<std::unique_ptr<Destination>> destinations;
  for (const QString& base : options_.destinations) {
    auto destination = std::make_unique<Destination>(canonical(base) + QLatin1Char('/') + options_.name);
    QString reason;
    if (!QDir().mkpath(destination->folder)) {
      report(base, {}, QStringLiteral("cannot create %1: %2").arg(destination->folder, errnoText(errno)));
      destination->active = false;
      destination->result.stopped = true;
    } else if (!destination->history.load(&reason)) {
      report(base, {}, reason);
      destination->active = false;
      destination->result.stopped = true;
    }
    destinations.push_back(std::move(destination));
  }

  auto stop = [&](Destination& destination, const QString& message) {
    if (!destination.active.exchange(false)) return;
    std::lock_guard lock(destination.mutex);
    destination.result.stopped = true;
    report(destination.folder, {}, message);
  };
  // Makes the file's folder in a destination and clears what a stopped run left.
  auto prepareFolder = [&](Destination& destination, const QString& relativeFolder) {
    const QString path = relativeFolder.isEmpty() ? destination.folder
                                                  : destination.folder + QLatin1Char('/') + relativeFolder;
    if (destination.cleanedFolders.contains(path)) return true;
    if (!QDir().mkpath(path)) {
      stop(destination, QStringLiteral("cannot create %1: %2").arg(path, errnoText(errno)));
      return false;
    }
    QDir dir(path);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
      if (isLeftoverTemporary(name)) dir.remove(name);
    destination.cleanedFolders.insert(path);
    return true;
  };

  // A file counts as committed once every destination that took it has it;
  // each pass of the copy ends when every file it handed on is settled.
  struct Waiting {
    int destinations = 0;
    bool good = true;
  };
  std::map<QString, Waiting> waiting;
  std::condition_variable allSettled;
  qint64 committed = 0;
  auto settled = [&](const QString& relativePath, bool good) {
    std::unique_lock lock(resultMutex);
    auto found = waiting.find(relativePath);
    if (found == waiting.end()) return;
    found->second.good = found->second.good && good;
    if (--found->second.destinations != 0) return;
    const bool all = found->second.good;
    waiting.erase(found);
    if (waiting.empty()) allSettled.notify_all();
    if (!all) return;
    const qint64 count = ++committed;
    lock.unlock();
    if (afterFileCommitted) afterFileCommitted(count);
  };
  // Copies that read otherwise than the card though the history knows them
  // as the card's: they changed on the destination, and are copied again.
  std::map<QString, std::vector<Destination*>> copyAgain;

  qint64 firstReadBack = -1;
  qint64 lastReadBack = -1;
  auto prove = [&](Destination& destination, Destination::Check& check) {
    const QString path = check.temporary ? check.temporary->path() : check.finalPath;
    QString reason;
    const qint64 started = clock.elapsed();
    const auto copied = OffloadHash::ofFile(path, options_.format, &reason);
    {
      std::lock_guard lock(resultMutex);
      if (firstReadBack < 0) firstReadBack = started;
      lastReadBack = clock.elapsed();
      if (copied) result.bytesReadBack += check.entry.size;
    }
    const QString format = OffloadHash::name(options_.format);
    if (!copied) {
      report(destination.folder, check.relativePath, QStringLiteral("cannot be read back: %1").arg(reason));
      return false;
    }
    if (*copied != check.digest) {
      if (!check.temporary && check.knownHash == check.digest) {
        std::lock_guard lock(resultMutex);
        copyAgain[check.relativePath].push_back(&destination);
        return false;
      }
      report(destination.folder, check.relativePath,
             check.temporary ? QStringLiteral("reads back as %1 %2, the card's is %3").arg(format, *copied, check.digest)
                             : QStringLiteral("exists with other content (%1 %2, the card's %3); not overwritten")
                                   .arg(format, *copied, check.digest));
      return false;
    }
    if (check.temporary) {
      QString why;
      // Never over a file that appeared meanwhile: that one is not ours to
      // replace. Only a copy found changed is replaced, by its new copy.
      if (!check.temporary->commit(check.replace, &why)) {
        report(destination.folder, check.relativePath, QStringLiteral("cannot %1").arg(why));
        return false;
      }
      check.temporary.reset();  // committed: nothing left to remove
      std::lock_guard lock(resultMutex);
      result.bytesCopied += check.entry.size;
    }
    std::lock_guard lock(destination.mutex);
    destination.entries.append(check.entry);
    ++destination.result.filesVerified;
    if (check.replace) ++destination.result.filesCopiedAgain;
    return true;
  };
  for (auto& each : destinations) {
    Destination* destination = each.get();
    for (int n = 0; n < kChecksAtOnce; ++n) destination->workers.emplace_back([&, destination] {
      for (;;) {
        std::unique_lock lock(destination->mutex);
        destination->changed.wait(lock, [&] { return destination->closed || !destination->queue.empty(); });
        if (destination->queue.empty()) return;
        Destination::Check check = std::move(destination->queue.front());
        destination->queue.pop_front();
        destination->changed.notify_all();
        lock.unlock();
        // Files handed over before a later write failed are still proven and kept.
        settled(check.relativePath, prove(*destination, check));
      }
    });
  }
  // Hands a finished file to its destination's checks, waiting while a few are queued.
  auto hand = [](Destination& destination, Destination::Check&& check) {
    std::unique_lock lock(destination.mutex);
    destination.changed.wait(lock, [&] { return destination.queue.size() < 4; });
    destination.queue.push_back(std::move(check));
    destination.changed.notify_all();
  };

  // The card's blocks in flight: each is read once and written by every
  // destination's writer at the same time, then goes back to the pool.
  std::vector<Block> blocks(kBlocksInFlight);
  std::vector<Block*> freeBlocks;
  for (Block& block : blocks) freeBlocks.push_back(&block);
  std::mutex poolMutex;
  std::condition_variable poolChanged;
  auto release = [&](Block* block) {
    std::lock_guard lock(poolMutex);
    if (--block->users == 0) {
      freeBlocks.push_back(block);
      poolChanged.notify_all();
    }
  };
  auto post = [](Destination& destination, Destination::Piece&& piece) {
    std::lock_guard lock(destination.mutex);
    destination.pieces.push_back(std::move(piece));
    destination.changed.notify_all();
  };
  for (auto& each : destinations) {
    Destination* destination = each.get();
    destination->writer = std::thread([&, destination] {
      for (;;) {
        std::unique_lock lock(destination->mutex);
        destination->changed.wait(lock, [&] { return destination->writesClosed || !destination->pieces.empty(); });
        if (destination->pieces.empty()) return;
        Destination::Piece piece = std::move(destination->pieces.front());
        destination->pieces.pop_front();
        lock.unlock();
        Destination::Write& write = *piece.write;
        if (piece.block || piece.hole) {
          if (write.fd >= 0 && destination->active) {
            int error = 0;
            if (piece.hole ? !write.skip(piece.length, &error)
                           : !write.put(piece.block->data.get(), piece.length, &error)) {
              ::close(write.fd);
              write.fd = -1;
              write.failed = true;
              write.temporary.reset();  // removes the partial file
              stop(*destination,
                   QStringLiteral("stopped: cannot write %1: %2").arg(write.finalPath, errnoText(error)));
            }
          }
          if (piece.block) release(piece.block);
          continue;
        }
        if (write.fd >= 0) {
          // A file ending in a hole gets its size without writing the hole.
          if (write.holes && ::ftruncate(write.fd, write.written) != 0) {
            const int error = errno;
            write.failed = true;
            stop(*destination, QStringLiteral("stopped: cannot write %1: %2").arg(write.finalPath, errnoText(error)));
          }
          ::fchmod(write.fd, write.mode);
          ::futimens(write.fd, write.times);
          ::close(write.fd);
          write.fd = -1;
        }
        if (!piece.keep || write.failed || !destination->active) {
          write.temporary.reset();
          settled(write.relativePath, false);
          continue;
        }
        AscMhlHistory::Entry entry = piece.entry;
        if (!write.copying) entry.action = QStringLiteral("verified");  // the copy already there, proven again
        hand(*destination, Destination::Check{write.relativePath, write.finalPath, std::move(write.temporary),
                                              entry.hash, entry, write.knownHash, write.replace});
      }
    });
  }

  for (const QString& folder : folders)
    for (auto& destination : destinations)
      if (destination->active) prepareFolder(*destination, folder);
  copyLinks(links, destinations, report);

  Progress state;
  state.filesTotal = files.size();
  for (const SourceFile& file : files) state.bytesTotal += file.size;

  // Reads one file of the card and hands it to each destination given
  // (every active one when none is given): a copy where it is missing (or,
  // with copyingAgain, in place of a copy found changed), else a comparison
  // with the file already there.
  static const std::vector<char> zeros(1 << 20, '\0');
  auto copyFile = [&](const SourceFile& file, const std::vector<Destination*>* only, bool copyingAgain) {
    state.currentPath = file.relativePath;
    const QString sourcePath = options_.source + QLatin1Char('/') + file.relativePath;
    const int in = ::open(QFile::encodeName(sourcePath).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat before {};
    if (in < 0 || ::fstat(in, &before) != 0 || !S_ISREG(before.st_mode)) {
      report({}, file.relativePath, QStringLiteral("cannot be read: %1").arg(errnoText(errno)));
      if (in >= 0) ::close(in);
      return;
    }
    ::posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);
    const QString folder = QFileInfo(file.relativePath).path() == QLatin1String(".")
                               ? QString()
                               : QFileInfo(file.relativePath).path();

    std::vector<std::pair<Destination*, std::shared_ptr<Destination::Write>>> targets;
    int writing = 0;
    for (auto& destination : destinations) {
      if (only && std::find(only->begin(), only->end(), destination.get()) == only->end()) continue;
      if (!destination->active || !prepareFolder(*destination, folder)) continue;
      auto write = std::make_shared<Destination::Write>();
      write->relativePath = file.relativePath;
      write->finalPath = destination->folder + QLatin1Char('/') + file.relativePath;
      write->mode = before.st_mode & 0777;
      write->times[0] = before.st_atim;
      write->times[1] = before.st_mtim;
      struct stat existing {};
      const bool exists = ::lstat(QFile::encodeName(write->finalPath).constData(), &existing) == 0;
      if (exists && !copyingAgain) {
        // Size and time prove nothing: the copy is read back against the card.
        if (!S_ISREG(existing.st_mode)) {
          report(destination->folder, file.relativePath,
                 QStringLiteral("exists as something else than a file; not overwritten"));
          continue;
        }
        // A copy found changed by a later check is still known by what it held when proven.
        const auto known = destination->history.lastGood(file.relativePath);
        if (known && known->format == OffloadHash::name(options_.format)) write->knownHash = known->hash;
      } else {
        // A short temporary name fits beside any final name the file system takes.
        write->temporary = std::make_unique<ReplacementFile>(write->finalPath, ReplacementFile::Style{true, false});
        write->copying = true;
        write->replace = copyingAgain;
        int error = write->temporary->failureCode();
        if (write->temporary->isReserved()) {
          write->open();
          error = errno;
        }
        if (write->fd < 0) {
          // A destination that takes no more files stops; a file it refuses alone is reported alone.
          const QString message = QStringLiteral("cannot write %1: %2").arg(write->finalPath, errnoText(error));
          if (error == ENOSPC || error == EDQUOT || error == EROFS || error == EIO)
            stop(*destination, QStringLiteral("stopped: ") + message);
          else
            report(destination->folder, file.relativePath, QStringLiteral("cannot be written: %1").arg(errnoText(error)));
          continue;
        }
        ++writing;
      }
      targets.emplace_back(destination.get(), std::move(write));
    }
    if (targets.empty()) {
      ::close(in);
      if (!copyingAgain) {
        state.bytesDone += file.size;
        ++state.filesDone;
        if (progress) progress(state);
      }
      return;
    }

    OffloadHash hash(options_.format);
    bool readFailed = false;
    off_t position = 0;
    for (;;) {
      if (cancel && cancel->load()) {
        result.cancelled = true;
        break;
      }
      // A hole of a sparse file is hashed as the zeros the card reads there, and never written.
      size_t want = kBlockSize;
      if (file.sparse) {
        off_t data = ::lseek(in, position, SEEK_DATA);
        if (data < 0) data = errno == ENXIO ? before.st_size : position;  // ENXIO: a hole up to the end
        if (data > position) {
          const size_t length = size_t(std::min<off_t>(data - position, off_t(kBlockSize)));
          for (size_t done = 0; done < length; done += zeros.size())
            hash.add(zeros.data(), qsizetype(std::min(zeros.size(), length - done)));
          for (auto& [destination, write] : targets)
            if (write->copying) post(*destination, Destination::Piece{write, nullptr, length, true, false, {}});
          position += off_t(length);
          if (copyingAgain) continue;
          state.bytesDone += qint64(length);
          if (progress) progress(state);
          continue;
        }
        const off_t hole = ::lseek(in, position, SEEK_HOLE);
        if (hole > position) want = size_t(std::min<off_t>(hole - position, off_t(kBlockSize)));
        if (::lseek(in, position, SEEK_SET) < 0) {
          report({}, file.relativePath, QStringLiteral("cannot be read: %1").arg(errnoText(errno)));
          readFailed = true;
          break;
        }
      }
      Block* block = nullptr;
      {
        std::unique_lock lock(poolMutex);
        poolChanged.wait(lock, [&] { return !freeBlocks.empty(); });
        block = freeBlocks.back();
        freeBlocks.pop_back();
      }
      const ssize_t got = readBlock(in, block->data.get(), want);
      const int readError = errno;
      if (got <= 0) {
        {
          std::lock_guard lock(poolMutex);
          freeBlocks.push_back(block);
        }
        if (got < 0) {
          report({}, file.relativePath, QStringLiteral("cannot be read: %1").arg(errnoText(readError)));
          readFailed = true;
        }
        break;
      }
      position += got;
      hash.add(block->data.get(), got);
      result.bytesRead += got;
      block->users = writing;
      if (writing == 0) {
        std::lock_guard lock(poolMutex);
        freeBlocks.push_back(block);
      }
      for (auto& [destination, write] : targets)
        if (write->copying) post(*destination, Destination::Piece{write, block, size_t(got), false, false, {}});
      if (copyingAgain) continue;  // the file was counted in its first pass
      state.bytesDone += got;
      if (progress) progress(state);
    }
    bool changed = false;
    if (!readFailed && !result.cancelled) {
      struct stat after {};
      changed = ::fstat(in, &after) != 0 || !sameFile(before, after);
    }
    ::close(in);
    if (afterSourceRead) afterSourceRead(file.relativePath);
    if (!readFailed && !result.cancelled && !changed) {
      // A change right after the last block is caught too: the path is looked at again.
      struct stat now {};
      changed = ::stat(QFile::encodeName(sourcePath).constData(), &now) != 0 || !sameFile(before, now);
    }
    if (changed) report({}, file.relativePath, QStringLiteral("changed on the card while it was copied"));
    const bool usable = !readFailed && !result.cancelled && !changed;
    const AscMhlHistory::Entry entry{file.relativePath, qint64(before.st_size), modificationDate(before),
                                     OffloadHash::name(options_.format), hash.hexDigest(), QStringLiteral("original"),
                                     QDateTime::currentDateTime()};
    if (usable) {
      std::lock_guard lock(resultMutex);
      waiting[file.relativePath] = {int(targets.size()), true};
    }
    for (auto& [destination, write] : targets)
      post(*destination, Destination::Piece{write, nullptr, 0, false, usable, entry});
    if (!copyingAgain) {
      ++state.filesDone;
      if (progress) progress(state);
    }
  };
  auto waitUntilSettled = [&] {
    std::unique_lock lock(resultMutex);
    allSettled.wait(lock, [&] { return waiting.empty(); });
  };
  auto copyChangedAgain = [&] {
    waitUntilSettled();
    std::map<QString, std::vector<Destination*>> again;
    {
      std::lock_guard lock(resultMutex);
      again.swap(copyAgain);
    }
    for (const SourceFile& file : files) {
      if (result.cancelled || (cancel && cancel->load())) break;
      const auto found = again.find(file.relativePath);
      if (found != again.end()) copyFile(file, &found->second, true);
    }
    waitUntilSettled();
  };

  for (const SourceFile& file : files) {
    if (cancel && cancel->load()) {
      result.cancelled = true;
      break;
    }
    if (file.hardLinkOf.isEmpty()) copyFile(file, nullptr, false);
    if (result.cancelled) break;
  }
  if (!result.cancelled) copyChangedAgain();

  // The further names of a file named more than once on the card: links of
  // its one copy, verified once, where that copy is verified in this run;
  // a name that cannot be linked there (or holds another file) is taken as
  // a file of its own.
  std::map<QString, std::vector<Destination*>> asFiles;
  if (!result.cancelled && result.hardLinksInSource > 0) {
    waitUntilSettled();
    for (auto& destination : destinations) {
      QHash<QString, AscMhlHistory::Entry> proven;
      for (const AscMhlHistory::Entry& entry : std::as_const(destination->entries)) proven.insert(entry.path, entry);
      for (const SourceFile& file : files) {
        if (file.hardLinkOf.isEmpty() || !destination->active) continue;
        const auto first = proven.constFind(file.hardLinkOf);
        const QString folder = QFileInfo(file.relativePath).path() == QLatin1String(".")
                                   ? QString()
                                   : QFileInfo(file.relativePath).path();
        if (first == proven.constEnd() || !prepareFolder(*destination, folder)) {
          asFiles[file.relativePath].push_back(destination.get());
          continue;
        }
        const QString path = destination->folder + QLatin1Char('/') + file.relativePath;
        const QByteArray target = QFile::encodeName(destination->folder + QLatin1Char('/') + file.hardLinkOf);
        const QByteArray name = QFile::encodeName(path);
        struct stat copy {}, existing {};
        bool linked = false;
        if (::lstat(target.constData(), &copy) != 0) {
          linked = false;
        } else if (::lstat(name.constData(), &existing) != 0) {
          linked = ::link(target.constData(), name.constData()) == 0;
        } else if (existing.st_dev == copy.st_dev && existing.st_ino == copy.st_ino) {
          linked = true;
        } else if (!S_ISREG(existing.st_mode)) {
          report(destination->folder, file.relativePath,
                 QStringLiteral("exists as something else than a file; not overwritten"));
          continue;
        } else {
          // A file of its own there (an earlier copy of this name, or the one
          // left when the first name was copied again) gives way to the link
          // when it holds the card's bytes or held them when last proven.
          QString reason;
          const auto digest = OffloadHash::ofFile(path, options_.format, &reason);
          const auto known = destination->history.lastGood(file.relativePath);
          if (!digest) {
            report(destination->folder, file.relativePath, QStringLiteral("cannot be read back: %1").arg(reason));
            continue;
          }
          if (*digest != first->hash && !(known && known->format == first->format && known->hash == first->hash)) {
            report(destination->folder, file.relativePath,
                   QStringLiteral("exists with other content (%1 %2, the card's %3); not overwritten")
                       .arg(first->format, *digest, first->hash));
            continue;
          }
          linked = replaceByLink(target, name);
        }
        if (!linked) {
          asFiles[file.relativePath].push_back(destination.get());
          continue;
        }
        ReplacementFile::flushFolderOf(QFile::decodeName(name));
        AscMhlHistory::Entry entry = *first;
        entry.path = file.relativePath;
        std::lock_guard lock(destination->mutex);
        destination->entries.append(entry);
        ++destination->result.filesVerified;
        ++destination->result.hardLinksVerified;
      }
    }
    for (const SourceFile& file : files) {
      if (file.hardLinkOf.isEmpty()) continue;
      const auto found = asFiles.find(file.relativePath);
      if (found == asFiles.end()) {
        state.bytesDone += file.size;
        ++state.filesDone;
        if (progress) progress(state);
      } else if (!(cancel && cancel->load())) {
        copyFile(file, &found->second, false);
      }
    }
    if (!asFiles.empty()) copyChangedAgain();
  }

  for (auto& destination : destinations) {
    {
      std::lock_guard lock(destination->mutex);
      destination->writesClosed = true;
    }
    destination->changed.notify_all();
    destination->writer.join();
  }
  result.copyMsecs = clock.elapsed();
  for (auto& destination : destinations) {
    {
      std::lock_guard lock(destination->mutex);
      destination->closed = true;
    }
    destination->changed.notify_all();
    for (std::thread& worker : destination->workers) worker.join();
  }
  if (firstReadBack >= 0) result.verifyMsecs = lastReadBack - firstReadBack;
  for (auto& destination : destinations) {
    // A run that only proved again what the history holds adds no generation.
    const bool news = destination->history.hasUnchained() ||
                      std::any_of(destination->entries.cbegin(), destination->entries.cend(),
                                  [&](const AscMhlHistory::Entry& entry) {
                                    const auto known = destination->history.latest(entry.path);
                                    return !known || known->format != entry.format || known->hash != entry.hash ||
                                           entry.action != QLatin1String("verified");
                                  });
    if (news) {
      QString reason;
      if (!destination->history.writeGeneration(destination->entries, options_.name, QStringLiteral("transfer"),
                                                ignorePatterns(), &destination->result.manifest, &reason)) {
        result.problems.append({destination->folder, {}, reason});
        destination->result.stopped = true;
      }
    }
    result.destinations.append(destination->result);
  }
  return result;
}

CardOffload::Result CardOffload::verify(const std::function<void(const Progress&)>& progress,
                                        const std::atomic_bool* cancel) {
  Result result;
  QList<SourceFile> files;
  QStringList folders;
  QList<SourceLink> links;
  listSource(files, folders, links, result);
  QElapsedTimer clock;
  clock.start();
  Progress state;
  state.filesTotal = files.size() * options_.destinations.size();
  for (const SourceFile& file : files) state.bytesTotal += file.size * options_.destinations.size();

  // Every destination is read back on a thread of its own; the calling
  // thread reports their progress.
  std::mutex mutex;
  std::condition_variable changed;
  bool moved = false;
  int running = 0;
  std::atomic_bool cancelled{false};
  struct Reading {
    std::unique_ptr<Destination> destination;
    QList<Problem> problems;
    qint64 bytesReadBack = 0;
  };
  std::vector<Reading> readings;
  for (const QString& base : options_.destinations)
    readings.push_back({std::make_unique<Destination>(canonical(base) + QLatin1Char('/') + options_.name), {}, 0});

  auto readBack = [&](const QString& base, Reading& reading) {
    Destination& destination = *reading.destination;
    QList<Problem>& problems = reading.problems;
    QString reason;
    if (!QFileInfo(destination.folder).isDir() || !destination.history.load(&reason)) {
      problems.append({base, {}, reason.isEmpty() ? QStringLiteral("no copy in %1").arg(destination.folder) : reason});
      destination.result.stopped = true;
      return;
    }
    // The lists are shared by the readers: a non-const pass would detach them
    // on every thread at once.
    for (const SourceLink& link : std::as_const(links)) {
      const QByteArray path = QFile::encodeName(destination.folder + QLatin1Char('/') + link.relativePath);
      struct stat existing {};
      if (::lstat(path.constData(), &existing) == 0 && S_ISLNK(existing.st_mode) &&
          linkText(AT_FDCWD, path.constData()) == link.target)
        ++destination.result.linksVerified;
      else
        problems.append({destination.folder, link.relativePath, QStringLiteral("is not the card's link")});
    }
    std::map<std::pair<dev_t, ino_t>, std::pair<QString, QString>> linkedCopies;  // format and digest of linked copies
    for (const SourceFile& file : std::as_const(files)) {
      if (cancel && cancel->load()) {
        cancelled = true;
        break;
      }
      {
        std::lock_guard lock(mutex);
        state.currentPath = file.relativePath;
      }
      const auto known = destination.history.latest(file.relativePath);
      const QString path = destination.folder + QLatin1Char('/') + file.relativePath;
      if (!known) {
        // A failed check takes the file out of the history: only the card can prove it again.
        problems.append({destination.folder, file.relativePath,
                         QFileInfo::exists(path)
                             ? QStringLiteral("has no good hash in the history (a check failed); copy the card "
                                              "again to compare it with the card")
                             : QStringLiteral("has not been copied")});
        continue;
      }
      // A further name of a file already read back here is the same copy: it is read once.
      struct stat status {};
      const bool statted = ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode) &&
                           status.st_nlink > 1;
      const auto same = statted ? linkedCopies.find({status.st_dev, status.st_ino}) : linkedCopies.end();
      const auto format = OffloadHash::fromName(known->format);
      const auto digest = same != linkedCopies.end() && same->second.first == known->format ? same->second.second
                          : format ? OffloadHash::ofFile(path, *format, &reason)
                                   : std::nullopt;
      if (digest && statted && same == linkedCopies.end()) linkedCopies[{status.st_dev, status.st_ino}] = {known->format, *digest};
      AscMhlHistory::Entry entry = *known;
      entry.hashDate = QDateTime::currentDateTime();
      if (!digest) {
        problems.append({destination.folder, file.relativePath, QStringLiteral("cannot be read: %1").arg(reason)});
        entry.action = QStringLiteral("failed");
      } else if (*digest != known->hash) {
        problems.append({destination.folder, file.relativePath,
                         QStringLiteral("reads as %1 %2, the history says %3").arg(known->format, *digest, known->hash)});
        entry.hash = *digest;
        entry.action = QStringLiteral("failed");
      } else if (known->size != file.size) {
        problems.append({destination.folder, file.relativePath, QStringLiteral("differs in size from the card's")});
        entry.action = QStringLiteral("failed");
      } else {
        entry.action = QStringLiteral("verified");
        ++destination.result.filesVerified;
        if (!file.hardLinkOf.isEmpty() && same != linkedCopies.end()) ++destination.result.hardLinksVerified;
      }
      if (digest && same == linkedCopies.end()) reading.bytesReadBack += known->size;
      destination.entries.append(entry);
      std::lock_guard lock(mutex);
      state.bytesDone += file.size;
      ++state.filesDone;
      moved = true;
      changed.notify_all();
    }
    if (!destination.entries.isEmpty() &&
        !destination.history.writeGeneration(destination.entries, options_.name, QStringLiteral("in-place"),
                                             ignorePatterns(), &destination.result.manifest, &reason)) {
      problems.append({destination.folder, {}, reason});
      destination.result.stopped = true;
    }
  };

  std::vector<std::thread> threads;
  for (qsizetype n = 0; n < options_.destinations.size(); ++n) {
    {
      std::lock_guard lock(mutex);
      ++running;
    }
    threads.emplace_back([&, n] {
      readBack(options_.destinations[n], readings[size_t(n)]);
      std::lock_guard lock(mutex);
      --running;
      changed.notify_all();
    });
  }
  for (;;) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return moved || running == 0; });
    const bool done = running == 0;
    const Progress now = state;
    const bool report = moved;
    moved = false;
    lock.unlock();
    if (report && progress) progress(now);
    if (done) break;
  }
  for (std::thread& thread : threads) thread.join();
  for (Reading& reading : readings) {
    result.problems += reading.problems;
    result.bytesReadBack += reading.bytesReadBack;
    result.destinations.append(reading.destination->result);
  }
  result.cancelled = cancelled;
  result.verifyMsecs = clock.elapsed();
  return result;
}
