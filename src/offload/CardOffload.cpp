#include "offload/CardOffload.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <cstring>
#include <memory>
#include <vector>

#include "base/Diagnostics.h"
#include "base/ReplacementFile.h"
#include "util/TreeWalker.h"

namespace {

constexpr size_t kBlockSize = 4 << 20;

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

bool writeAll(int fd, const char* data, size_t length, int* error) {
  while (length > 0) {
    const ssize_t put = ::write(fd, data, length);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      *error = put < 0 ? errno : ENOSPC;
      return false;
    }
    data += put;
    length -= size_t(put);
  }
  return true;
}

}  // namespace

struct CardOffload::SourceFile {
  QString relativePath;
  qint64 size = 0;
};

// One destination of a copy. Its copies are read back and moved into place
// by a thread of its own, so the card's next file is read while the last one
// is proven: the disk of each destination and the card work at once.
struct CardOffload::Destination {
  struct Check {
    QString relativePath;
    QString finalPath;
    std::unique_ptr<ReplacementFile> temporary;  // none: compare the file already there
    QString digest;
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
  std::thread worker;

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

bool CardOffload::listSource(QList<SourceFile>& files, QStringList& folders, Result& result) {
  const bool whole = TreeWalker::walk(options_.source, [&](const TreeWalker::Entry& entry) {
    const QString relative = TreeWalker::decode(entry.relativePath);
    if (entry.depth == 1 && relative == QLatin1String(AscMhlHistory::kFolderName))
      return TreeWalker::Action::SkipChildren;
    struct stat status {};
    if (entry.type == DT_DIR) {
      folders.append(relative);
      return TreeWalker::Action::Continue;
    }
    if (!TreeWalker::followedStatus(entry, status)) {
      result.problems.append({{}, relative, QStringLiteral("cannot be read (a link to nothing)")});
      return TreeWalker::Action::Continue;
    }
    if (S_ISDIR(status.st_mode)) return TreeWalker::Action::SkipChildren;  // folder links are never followed
    if (!S_ISREG(status.st_mode)) {
      result.problems.append({{}, relative, QStringLiteral("is not a regular file; not copied")});
      return TreeWalker::Action::Continue;
    }
    files.append({relative, qint64(status.st_size)});
    return TreeWalker::Action::Continue;
  });
  if (!whole) result.problems.append({{}, {}, QStringLiteral("a folder of the source could not be read")});
  result.filesInSource = files.size();
  return whole;
}

CardOffload::Result CardOffload::run(const std::function<void(const Progress&)>& progress,
                                     const std::atomic_bool* cancel) {
  Result result = options_.verifyOnly ? verify(progress, cancel) : copy(progress, cancel);
  bool everyFile = !result.cancelled && result.problems.isEmpty();
  for (const DestinationResult& destination : result.destinations)
    everyFile = everyFile && !destination.stopped && destination.filesVerified == result.filesInSource;
  result.safeToFormat = everyFile;
  return result;
}

CardOffload::Result CardOffload::copy(const std::function<void(const Progress&)>& progress,
                                      const std::atomic_bool* cancel) {
  Result result;
  QList<SourceFile> files;
  QStringList folders;
  listSource(files, folders, result);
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

  // A file counts as committed once every destination that took it has it.
  std::map<QString, int> waiting;
  qint64 committed = 0;
  auto settled = [&](const QString& relativePath, bool good) {
    std::unique_lock lock(resultMutex);
    auto found = waiting.find(relativePath);
    if (found == waiting.end()) return;
    if (!good) found->second = -1000;
    if (--found->second != 0) return;
    waiting.erase(found);
    const qint64 count = ++committed;
    lock.unlock();
    if (afterFileCommitted) afterFileCommitted(count);
  };

  auto prove = [&](Destination& destination, Destination::Check& check) {
    const QString path = check.temporary ? check.temporary->path() : check.finalPath;
    QString reason;
    const auto copied = OffloadHash::ofFile(path, options_.format, &reason);
    const QString format = OffloadHash::name(options_.format);
    if (!copied) {
      report(destination.folder, check.relativePath, QStringLiteral("cannot be read back: %1").arg(reason));
      return false;
    }
    if (*copied != check.digest) {
      report(destination.folder, check.relativePath,
             check.temporary ? QStringLiteral("reads back as %1 %2, the card's is %3").arg(format, *copied, check.digest)
                             : QStringLiteral("exists with other content (%1 %2, the card's %3); not overwritten")
                                   .arg(format, *copied, check.digest));
      return false;
    }
    if (check.temporary) {
      QString why;
      // Never over a file that appeared meanwhile: that one is not ours to replace.
      if (!check.temporary->commit(false, &why)) {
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
    return true;
  };
  for (auto& each : destinations) {
    Destination* destination = each.get();
    destination->worker = std::thread([&, destination] {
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
  // Hands a finished file to its destination, waiting while a few are queued.
  auto hand = [](Destination& destination, Destination::Check&& check) {
    std::unique_lock lock(destination.mutex);
    destination.changed.wait(lock, [&] { return destination.queue.size() < 4; });
    destination.queue.push_back(std::move(check));
    destination.changed.notify_all();
  };

  for (const QString& folder : folders)
    for (auto& destination : destinations)
      if (destination->active) prepareFolder(*destination, folder);

  Progress state;
  state.filesTotal = files.size();
  for (const SourceFile& file : files) state.bytesTotal += file.size;
  std::vector<char> block(kBlockSize);

  for (const SourceFile& file : files) {
    if (cancel && cancel->load()) {
      result.cancelled = true;
      break;
    }
    state.currentPath = file.relativePath;
    const QString sourcePath = options_.source + QLatin1Char('/') + file.relativePath;
    const int in = ::open(QFile::encodeName(sourcePath).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat before {};
    if (in < 0 || ::fstat(in, &before) != 0 || !S_ISREG(before.st_mode)) {
      report({}, file.relativePath, QStringLiteral("cannot be read: %1").arg(errnoText(errno)));
      if (in >= 0) ::close(in);
      continue;
    }
    ::posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);
    const QString folder = QFileInfo(file.relativePath).path() == QLatin1String(".")
                               ? QString()
                               : QFileInfo(file.relativePath).path();

    // What each destination needs: nothing (verified before), a comparison
    // with a file already there, or a copy.
    struct Target {
      Destination* destination;
      QString finalPath;
      std::unique_ptr<ReplacementFile> temporary;
      int fd = -1;
    };
    std::vector<Target> targets;
    for (auto& destination : destinations) {
      if (!destination->active || !prepareFolder(*destination, folder)) continue;
      Target target{destination.get(), destination->folder + QLatin1Char('/') + file.relativePath, nullptr};
      struct stat existing {};
      if (::lstat(QFile::encodeName(target.finalPath).constData(), &existing) == 0) {
        const auto known = destination->history.latest(file.relativePath);
        if (known && known->format == OffloadHash::name(options_.format) && S_ISREG(existing.st_mode) &&
            known->size == existing.st_size && known->size == before.st_size &&
            known->lastModified.toSecsSinceEpoch() == existing.st_mtim.tv_sec &&
            existing.st_mtim.tv_sec == before.st_mtim.tv_sec) {
          std::lock_guard lock(destination->mutex);
          ++destination->result.filesVerified;
          continue;
        }
      } else {
        target.temporary = std::make_unique<ReplacementFile>(target.finalPath);
        if (target.temporary->isReserved())
          target.fd = ::open(QFile::encodeName(target.temporary->path()).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (target.fd < 0) {
          stop(*destination, QStringLiteral("cannot write into %1: %2").arg(destination->folder, errnoText(errno)));
          continue;
        }
      }
      targets.push_back(std::move(target));
    }
    if (targets.empty()) {
      ::close(in);
      state.bytesDone += file.size;
      ++state.filesDone;
      if (progress) progress(state);
      continue;
    }

    OffloadHash hash(options_.format);
    bool readFailed = false;
    for (;;) {
      if (cancel && cancel->load()) {
        result.cancelled = true;
        break;
      }
      const ssize_t got = ::read(in, block.data(), block.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        report({}, file.relativePath, QStringLiteral("cannot be read: %1").arg(errnoText(errno)));
        readFailed = true;
        break;
      }
      if (got == 0) break;
      hash.add(block.data(), got);
      for (Target& target : targets) {
        if (target.fd < 0 || !target.destination->active) continue;
        int error = 0;
        if (!writeAll(target.fd, block.data(), size_t(got), &error)) {
          ::close(target.fd);
          target.fd = -1;
          target.temporary.reset();  // removes the partial file
          stop(*target.destination, QStringLiteral("stopped: cannot write %1: %2").arg(target.finalPath, errnoText(error)));
        }
      }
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
    std::vector<std::pair<Destination*, Destination::Check>> checks;
    for (Target& target : targets) {
      if (target.fd >= 0) {
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        ::fchmod(target.fd, before.st_mode & 0777);
        ::futimens(target.fd, times);
        ::close(target.fd);
        target.fd = -1;
      }
      if (!usable || !target.destination->active) {
        target.temporary.reset();
        continue;
      }
      checks.emplace_back(target.destination, Destination::Check{file.relativePath, target.finalPath,
                                                                   std::move(target.temporary), entry.hash, entry});
    }
    if (!checks.empty()) {
      {
        std::lock_guard lock(resultMutex);
        waiting[file.relativePath] = checks.size() == targets.size() ? int(checks.size()) : -1000;
      }
      for (auto& [destination, check] : checks) hand(*destination, std::move(check));
    }
    ++state.filesDone;
    if (progress) progress(state);
    if (result.cancelled) break;
  }

  for (auto& destination : destinations) {
    {
      std::lock_guard lock(destination->mutex);
      destination->closed = true;
    }
    destination->changed.notify_all();
    destination->worker.join();
  }
  for (auto& destination : destinations) {
    if (!destination->entries.isEmpty()) {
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
  listSource(files, folders, result);
  Progress state;
  state.filesTotal = files.size() * options_.destinations.size();
  for (const SourceFile& file : files) state.bytesTotal += file.size * options_.destinations.size();

  for (const QString& base : options_.destinations) {
    Destination destination(canonical(base) + QLatin1Char('/') + options_.name);
    QString reason;
    if (!QFileInfo(destination.folder).isDir() || !destination.history.load(&reason)) {
      result.problems.append({base, {}, reason.isEmpty() ? QStringLiteral("no copy in %1").arg(destination.folder) : reason});
      destination.result.stopped = true;
      result.destinations.append(destination.result);
      continue;
    }
    for (const SourceFile& file : files) {
      if (cancel && cancel->load()) {
        result.cancelled = true;
        break;
      }
      state.currentPath = file.relativePath;
      const auto known = destination.history.latest(file.relativePath);
      if (!known) {
        result.problems.append({destination.folder, file.relativePath, QStringLiteral("has not been copied")});
        continue;
      }
      const auto format = OffloadHash::fromName(known->format);
      const QString path = destination.folder + QLatin1Char('/') + file.relativePath;
      const auto digest = format ? OffloadHash::ofFile(path, *format, &reason) : std::nullopt;
      AscMhlHistory::Entry entry = *known;
      entry.hashDate = QDateTime::currentDateTime();
      if (!digest) {
        result.problems.append({destination.folder, file.relativePath, QStringLiteral("cannot be read: %1").arg(reason)});
        entry.action = QStringLiteral("failed");
      } else if (*digest != known->hash) {
        result.problems.append({destination.folder, file.relativePath,
                                QStringLiteral("reads as %1 %2, the history says %3").arg(known->format, *digest, known->hash)});
        entry.hash = *digest;
        entry.action = QStringLiteral("failed");
      } else if (known->size != file.size) {
        result.problems.append({destination.folder, file.relativePath, QStringLiteral("differs in size from the card's")});
        entry.action = QStringLiteral("failed");
      } else {
        entry.action = QStringLiteral("verified");
        ++destination.result.filesVerified;
      }
      destination.entries.append(entry);
      state.bytesDone += file.size;
      ++state.filesDone;
      if (progress) progress(state);
    }
    if (!destination.entries.isEmpty() &&
        !destination.history.writeGeneration(destination.entries, options_.name, QStringLiteral("in-place"),
                                             ignorePatterns(), &destination.result.manifest, &reason)) {
      result.problems.append({destination.folder, {}, reason});
      destination.result.stopped = true;
    }
    result.destinations.append(destination.result);
    if (result.cancelled) break;
  }
  return result;
}
