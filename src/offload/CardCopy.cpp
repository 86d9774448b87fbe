#include "offload/CardCopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <thread>
#include <utility>

#include "base/ReplacementFile.h"
#include "offload/AscMhlHistory.h"
#include "offload/OffloadHash.h"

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

QString folderOf(const QString& relativePath) {
  const QString folder = QFileInfo(relativePath).path();
  return folder == QLatin1String(".") ? QString() : folder;
}

QDateTime modificationDate(const struct stat& status) { return QDateTime::fromSecsSinceEpoch(status.st_mtim.tv_sec); }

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

}  // namespace

struct CardCopy::Block {
  std::unique_ptr<char, decltype(&std::free)> data{static_cast<char*>(std::aligned_alloc(kDirectAlignment, kBlockSize)),
                                                   &std::free};
  int users = 0;  // the writers still to write it
};

// A file of a destination to prove: its copy under the temporary name, or
// the file already there.
struct CardCopy::Check {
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
struct CardCopy::Write {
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

// A block for the writer, a hole, or the end of a file (neither).
struct CardCopy::Piece {
  std::shared_ptr<Write> write;
  Block* block = nullptr;
  size_t length = 0;
  bool hole = false;  // length bytes of a hole, with no block
  bool keep = false;  // at the end: the file was read whole and unchanged, so it is checked
  AscMhlHistory::Entry entry;
};

// One destination of the copy, with its writer and its checks.
struct CardCopy::Destination {
  QString folder;
  AscMhlHistory history;
  QList<AscMhlHistory::Entry> entries;
  CardOffload::DestinationResult result;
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

  explicit Destination(const QString& copyFolder) : folder(copyFolder), history(copyFolder) { result.folder = copyFolder; }
};

CardCopy::CardCopy(const CardOffload::Options& options, const CardSource& card, CardOffload::Result& result)
    : options_(options), card_(card), result_(result) {
  for (int n = 0; n < kBlocksInFlight; ++n) {
    blocks_.push_back(std::make_unique<Block>());
    freeBlocks_.push_back(blocks_.back().get());
  }
}

CardCopy::~CardCopy() = default;

bool CardCopy::cancelled() const { return cancel_ && cancel_->load(); }

void CardCopy::showProgress() {
  if (progress_) progress_(state_);
}

void CardCopy::report(const QString& destination, const QString& path, const QString& message) {
  std::lock_guard lock(resultMutex_);
  result_.problems.append({destination, path, message});
}

void CardCopy::stop(Destination& destination, const QString& message) {
  if (!destination.active.exchange(false)) return;
  std::lock_guard lock(destination.mutex);
  destination.result.stopped = true;
  report(destination.folder, {}, message);
}

// Makes the file's folder in a destination and clears what a stopped run left.
bool CardCopy::prepareFolder(Destination& destination, const QString& relativeFolder) {
  const QString path = relativeFolder.isEmpty() ? destination.folder : destination.folder + QLatin1Char('/') + relativeFolder;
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
}

void CardCopy::settled(const QString& relativePath, bool good) {
  std::unique_lock lock(resultMutex_);
  auto found = waiting_.find(relativePath);
  if (found == waiting_.end()) return;
  found->second.good = found->second.good && good;
  if (--found->second.destinations != 0) return;
  const bool all = found->second.good;
  waiting_.erase(found);
  if (waiting_.empty()) allSettled_.notify_all();
  if (!all) return;
  const qint64 count = ++committed_;
  lock.unlock();
  if (afterFileCommitted) afterFileCommitted(count);
}

bool CardCopy::prove(Destination& destination, Check& check) {
  const QString path = check.temporary ? check.temporary->path() : check.finalPath;
  QString reason;
  const qint64 started = clock_.elapsed();
  const auto copied = OffloadHash::ofFile(path, options_.format, &reason);
  {
    std::lock_guard lock(resultMutex_);
    if (firstReadBack_ < 0) firstReadBack_ = started;
    lastReadBack_ = clock_.elapsed();
    if (copied) result_.bytesReadBack += check.entry.size;
  }
  const QString format = OffloadHash::name(options_.format);
  if (!copied) {
    report(destination.folder, check.relativePath, QStringLiteral("cannot be read back: %1").arg(reason));
    return false;
  }
  if (*copied != check.digest) {
    if (!check.temporary && check.knownHash == check.digest) {
      std::lock_guard lock(resultMutex_);
      copyAgain_[check.relativePath].push_back(&destination);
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
    std::lock_guard lock(resultMutex_);
    result_.bytesCopied += check.entry.size;
  }
  std::lock_guard lock(destination.mutex);
  destination.entries.append(check.entry);
  ++destination.result.filesVerified;
  if (check.replace) ++destination.result.filesCopiedAgain;
  return true;
}

void CardCopy::checkCopies(Destination& destination) {
  for (;;) {
    std::unique_lock lock(destination.mutex);
    destination.changed.wait(lock, [&] { return destination.closed || !destination.queue.empty(); });
    if (destination.queue.empty()) return;
    Check check = std::move(destination.queue.front());
    destination.queue.pop_front();
    destination.changed.notify_all();
    lock.unlock();
    // Files handed over before a later write failed are still proven and kept.
    settled(check.relativePath, prove(destination, check));
  }
}

// Hands a finished file to its destination's checks, waiting while a few are queued.
void CardCopy::hand(Destination& destination, Check&& check) {
  std::unique_lock lock(destination.mutex);
  destination.changed.wait(lock, [&] { return destination.queue.size() < 4; });
  destination.queue.push_back(std::move(check));
  destination.changed.notify_all();
}

void CardCopy::post(Destination& destination, Piece&& piece) {
  std::lock_guard lock(destination.mutex);
  destination.pieces.push_back(std::move(piece));
  destination.changed.notify_all();
}

void CardCopy::release(Block* block) {
  std::lock_guard lock(poolMutex_);
  if (--block->users == 0) {
    freeBlocks_.push_back(block);
    poolChanged_.notify_all();
  }
}

void CardCopy::writeCopies(Destination& destination) {
  for (;;) {
    std::unique_lock lock(destination.mutex);
    destination.changed.wait(lock, [&] { return destination.writesClosed || !destination.pieces.empty(); });
    if (destination.pieces.empty()) return;
    Piece piece = std::move(destination.pieces.front());
    destination.pieces.pop_front();
    lock.unlock();
    Write& write = *piece.write;
    if (piece.block || piece.hole) {
      if (write.fd >= 0 && destination.active) {
        int error = 0;
        if (piece.hole ? !write.skip(piece.length, &error) : !write.put(piece.block->data.get(), piece.length, &error)) {
          ::close(write.fd);
          write.fd = -1;
          write.failed = true;
          write.temporary.reset();  // removes the partial file
          stop(destination, QStringLiteral("stopped: cannot write %1: %2").arg(write.finalPath, errnoText(error)));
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
        stop(destination, QStringLiteral("stopped: cannot write %1: %2").arg(write.finalPath, errnoText(error)));
      }
      ::fchmod(write.fd, write.mode);
      ::futimens(write.fd, write.times);
      ::close(write.fd);
      write.fd = -1;
    }
    if (!piece.keep || write.failed || !destination.active) {
      write.temporary.reset();
      settled(write.relativePath, false);
      continue;
    }
    AscMhlHistory::Entry entry = piece.entry;
    if (!write.copying) entry.action = QStringLiteral("verified");  // the copy already there, proven again
    hand(destination, Check{write.relativePath, write.finalPath, std::move(write.temporary), entry.hash, entry,
                            write.knownHash, write.replace});
  }
}

// Makes each link of the card in every destination with the same text. A
// link already there with that text counts; anything else there is kept
// and reported.
void CardCopy::copyLinks() {
  for (auto& destination : destinations_) {
    QSet<QString> touched;
    for (const CardSource::Link& link : card_.links) {
      if (!destination->active) break;
      const QString path = destination->folder + QLatin1Char('/') + link.relativePath;
      const QByteArray name = QFile::encodeName(path);
      if (::symlink(link.target.constData(), name.constData()) != 0) {
        const int error = errno;
        struct stat existing {};
        if (error != EEXIST || ::lstat(name.constData(), &existing) != 0 || !S_ISLNK(existing.st_mode) ||
            CardSource::linkText(AT_FDCWD, name.constData()) != link.target) {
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
      ++destination->result.linksVerified;
    }
    // The links count once their folders are on the disk.
    for (const QString& folder : touched) ReplacementFile::flushFolderOf(folder + QStringLiteral("/."));
  }
}

// Reads one file of the card and hands it to each destination given
// (every active one when none is given): a copy where it is missing (or,
// with copyingAgain, in place of a copy found changed), else a comparison
// with the file already there.
void CardCopy::copyFile(const CardSource::File& file, const std::vector<Destination*>* only, bool copyingAgain) {
  state_.currentPath = file.relativePath;
  const QString sourcePath = options_.source + QLatin1Char('/') + file.relativePath;
  const int in = ::open(QFile::encodeName(sourcePath).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat before {};
  if (in < 0 || ::fstat(in, &before) != 0 || !S_ISREG(before.st_mode)) {
    report({}, file.relativePath, QStringLiteral("cannot be read: %1").arg(errnoText(errno)));
    if (in >= 0) ::close(in);
    return;
  }
  ::posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);
  const QString folder = folderOf(file.relativePath);

  std::vector<std::pair<Destination*, std::shared_ptr<Write>>> targets;
  int writing = 0;
  for (auto& destination : destinations_) {
    if (only && std::find(only->begin(), only->end(), destination.get()) == only->end()) continue;
    if (!destination->active || !prepareFolder(*destination, folder)) continue;
    auto write = std::make_shared<Write>();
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
      state_.bytesDone += file.size;
      ++state_.filesDone;
      showProgress();
    }
    return;
  }

  static const std::vector<char> zeros(1 << 20, '\0');
  OffloadHash hash(options_.format);
  bool readFailed = false;
  off_t position = 0;
  for (;;) {
    if (cancelled()) {
      result_.cancelled = true;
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
          if (write->copying) post(*destination, Piece{write, nullptr, length, true, false, {}});
        position += off_t(length);
        if (copyingAgain) continue;
        state_.bytesDone += qint64(length);
        showProgress();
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
      std::unique_lock lock(poolMutex_);
      poolChanged_.wait(lock, [&] { return !freeBlocks_.empty(); });
      block = freeBlocks_.back();
      freeBlocks_.pop_back();
    }
    const ssize_t got = readBlock(in, block->data.get(), want);
    const int readError = errno;
    if (got <= 0) {
      {
        std::lock_guard lock(poolMutex_);
        freeBlocks_.push_back(block);
      }
      if (got < 0) {
        report({}, file.relativePath, QStringLiteral("cannot be read: %1").arg(errnoText(readError)));
        readFailed = true;
      }
      break;
    }
    position += got;
    hash.add(block->data.get(), got);
    result_.bytesRead += got;
    block->users = writing;
    if (writing == 0) {
      std::lock_guard lock(poolMutex_);
      freeBlocks_.push_back(block);
    }
    for (auto& [destination, write] : targets)
      if (write->copying) post(*destination, Piece{write, block, size_t(got), false, false, {}});
    if (copyingAgain) continue;  // the file was counted in its first pass
    state_.bytesDone += got;
    showProgress();
  }
  bool changed = false;
  if (!readFailed && !result_.cancelled) {
    struct stat after {};
    changed = ::fstat(in, &after) != 0 || !sameFile(before, after);
  }
  ::close(in);
  if (afterSourceRead) afterSourceRead(file.relativePath);
  if (!readFailed && !result_.cancelled && !changed) {
    // A change right after the last block is caught too: the path is looked at again.
    struct stat now {};
    changed = ::stat(QFile::encodeName(sourcePath).constData(), &now) != 0 || !sameFile(before, now);
  }
  if (changed) report({}, file.relativePath, QStringLiteral("changed on the card while it was copied"));
  const bool usable = !readFailed && !result_.cancelled && !changed;
  const AscMhlHistory::Entry entry{file.relativePath, qint64(before.st_size), modificationDate(before),
                                   OffloadHash::name(options_.format), hash.hexDigest(), QStringLiteral("original"),
                                   QDateTime::currentDateTime()};
  if (usable) {
    std::lock_guard lock(resultMutex_);
    waiting_[file.relativePath] = {int(targets.size()), true};
  }
  for (auto& [destination, write] : targets)
    post(*destination, Piece{write, nullptr, 0, false, usable, entry});
  if (!copyingAgain) {
    ++state_.filesDone;
    showProgress();
  }
}

void CardCopy::waitUntilSettled() {
  std::unique_lock lock(resultMutex_);
  allSettled_.wait(lock, [&] { return waiting_.empty(); });
}

void CardCopy::copyChangedAgain() {
  waitUntilSettled();
  std::map<QString, std::vector<Destination*>> again;
  {
    std::lock_guard lock(resultMutex_);
    again.swap(copyAgain_);
  }
  for (const CardSource::File& file : card_.files) {
    if (result_.cancelled || cancelled()) break;
    const auto found = again.find(file.relativePath);
    if (found != again.end()) copyFile(file, &found->second, true);
  }
  waitUntilSettled();
}

// The further names of a file named more than once on the card: links of
// its one copy, verified once, where that copy is verified in this run; a
// name that cannot be linked there is taken as a file of its own.
void CardCopy::linkFurtherNames() {
  if (result_.cancelled || card_.hardLinks == 0) return;
  std::map<QString, std::vector<Destination*>> asFiles;
  waitUntilSettled();
  for (auto& destination : destinations_) {
    QHash<QString, AscMhlHistory::Entry> proven;
    for (const AscMhlHistory::Entry& entry : std::as_const(destination->entries)) proven.insert(entry.path, entry);
    for (const CardSource::File& file : card_.files) {
      if (file.hardLinkOf.isEmpty() || !destination->active) continue;
      const auto first = proven.constFind(file.hardLinkOf);
      const QString folder = folderOf(file.relativePath);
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
  for (const CardSource::File& file : card_.files) {
    if (file.hardLinkOf.isEmpty()) continue;
    const auto found = asFiles.find(file.relativePath);
    if (found == asFiles.end()) {
      state_.bytesDone += file.size;
      ++state_.filesDone;
      showProgress();
    } else if (!cancelled()) {
      copyFile(file, &found->second, false);
    }
  }
  if (!asFiles.empty()) copyChangedAgain();
}

void CardCopy::run(const std::function<void(const CardOffload::Progress&)>& progress, const std::atomic_bool* cancel) {
  progress_ = progress;
  cancel_ = cancel;
  clock_.start();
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
    destinations_.push_back(std::move(destination));
  }
  for (auto& each : destinations_) {
    Destination* destination = each.get();
    for (int n = 0; n < kChecksAtOnce; ++n) destination->workers.emplace_back([this, destination] { checkCopies(*destination); });
    destination->writer = std::thread([this, destination] { writeCopies(*destination); });
  }

  for (const QString& folder : card_.folders)
    for (auto& destination : destinations_)
      if (destination->active) prepareFolder(*destination, folder);
  copyLinks();

  state_.filesTotal = card_.files.size();
  for (const CardSource::File& file : card_.files) state_.bytesTotal += file.size;
  for (const CardSource::File& file : card_.files) {
    if (cancelled()) {
      result_.cancelled = true;
      break;
    }
    if (file.hardLinkOf.isEmpty()) copyFile(file, nullptr, false);
    if (result_.cancelled) break;
  }
  if (!result_.cancelled) copyChangedAgain();
  linkFurtherNames();

  for (auto& destination : destinations_) {
    {
      std::lock_guard lock(destination->mutex);
      destination->writesClosed = true;
    }
    destination->changed.notify_all();
    destination->writer.join();
  }
  result_.copyMsecs = clock_.elapsed();
  for (auto& destination : destinations_) {
    {
      std::lock_guard lock(destination->mutex);
      destination->closed = true;
    }
    destination->changed.notify_all();
    for (std::thread& worker : destination->workers) worker.join();
  }
  if (firstReadBack_ >= 0) result_.verifyMsecs = lastReadBack_ - firstReadBack_;
  for (auto& destination : destinations_) {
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
                                                CardOffload::ignorePatterns(), &destination->result.manifest, &reason)) {
        result_.problems.append({destination->folder, {}, reason});
        destination->result.stopped = true;
      }
    }
    result_.destinations.append(destination->result);
  }
}
