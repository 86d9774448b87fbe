/*
 * Checks the options of a card copy, runs the copy or the read-back, and decides whether the card
 * may be formatted. run lists the card once, then hands that list to CardCopy or, for verifyOnly,
 * to verify; both fill the one Result from which the final answer is drawn. verify compares the
 * copies with the hashes in their own histories and takes names, sizes and link texts from the
 * card, not file contents. Each destination's thread fills a record of its own, which the calling
 * thread merges after joining. run does not call validate, so a caller has to have the options
 * checked beforehand.
 */
#include "offload/CardOffload.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "offload/CardCopy.h"

namespace {

// Resolves links, dots and trailing slashes so that two spellings of one folder compare equal. A
// path that does not exist gives an empty string, so validate tests isDir before it compares.
QString canonical(const QString& path) { return QFileInfo(path).canonicalFilePath(); }

// The slash is added before the prefix test so that /media/card2 does not count as inside
// /media/card; a folder that already ends in one, such as the root, is used as it is.
bool isInside(const QString& path, const QString& folder) {
  return path == folder || path.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
}

}  // namespace

CardOffload::CardOffload(Options options) : options_(std::move(options)) {
  // Going through the canonical path makes "/media/card/" yield "card", where its plain fileName
  // would be empty. Only a null name is filled in; one given as empty stays empty, and validate
  // refuses it.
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
  // The name becomes one folder directly below each destination, so a slash or a dot name, which
  // would lead elsewhere, is refused. A source at the file system's root has an empty default name
  // and is refused here too.
  if (options.name.isEmpty() || options.name == QLatin1String(".") || options.name == QLatin1String("..") ||
      options.name.contains(QLatin1Char('/')))
    return QStringLiteral("%1 cannot be the name of a copy").arg(options.name);
  if (options.destinations.isEmpty()) return QStringLiteral("no destination given");
  QStringList seen;
  for (const QString& destination : options.destinations) {
    if (!QFileInfo(destination).isDir()) return QStringLiteral("%1 is not a folder").arg(destination);
    const QString path = canonical(destination);
    // A copy written below the source would change the card and become part of what is listed from
    // it.
    if (isInside(path, sourcePath)) return QStringLiteral("%1 is inside the source %2").arg(destination, options.source);
    // Canonical paths are compared, so one folder reached through a link and by its real path
    // counts as twice.
    if (seen.contains(path)) return QStringLiteral("%1 is given twice").arg(destination);
    const QString copy = path + QLatin1Char('/') + options.name;
    // With the source /media/card and the destination /media, the copy's folder would be the card
    // itself. Resolving the path also catches a link of that name which leads back to the source.
    if (QFileInfo::exists(copy) && canonical(copy) == sourcePath)
      return QStringLiteral("%1 would copy the source onto itself").arg(destination);
    seen.append(path);
  }
  return std::nullopt;
}

CardOffload::Result CardOffload::run(const std::function<void(const Progress&)>& progress,
                                     const std::atomic_bool* cancel) {
  Result result;
  const CardSource card = CardSource::list(options_.source);
  // An empty destination marks these as problems of the card. Any one of them keeps safeToFormat
  // false below, even when every listed file is verified.
  for (const CardSource::Problem& problem : card.problems) result.problems.append({{}, problem.path, problem.message});
  result.filesInSource = card.files.size();
  result.linksInSource = card.links.size();
  result.hardLinksInSource = card.hardLinks;
  result.sparseFilesInSource = card.sparseFiles;
  if (options_.verifyOnly) {
    verify(card, result, progress, cancel);
  } else {
    // CardCopy holds references to the options, the card and the result, which all outlive it
    // here. The seams have to be set before its run starts.
    CardCopy copy(options_, card, result);
    copy.afterSourceRead = afterSourceRead;
    copy.afterFileCommitted = afterFileCommitted;
    copy.run(progress, cancel);
  }
  // Every condition must hold in every destination: 100 files on the card with 100 verified in one
  // destination and 99 in another is not safe, even if no problem was recorded.
  bool everyFile = !result.cancelled && result.problems.isEmpty();
  for (const DestinationResult& destination : result.destinations)
    everyFile = everyFile && !destination.stopped && destination.filesVerified == result.filesInSource &&
                destination.linksVerified == result.linksInSource;
  result.safeToFormat = everyFile;
  return result;
}

void CardOffload::verify(const CardSource& card, Result& result, const std::function<void(const Progress&)>& progress,
                         const std::atomic_bool* cancel) {
  const QList<CardSource::File>& files = card.files;
  const QList<CardSource::Link>& links = card.links;
  QElapsedTimer clock;
  clock.start();
  Progress state;
  // Each file counts once per destination, as each copy is read separately: 100 files in 2
  // destinations make 200.
  state.filesTotal = files.size() * options_.destinations.size();
  for (const CardSource::File& file : files) state.bytesTotal += file.size * options_.destinations.size();

  // Every destination is read back on a thread of its own; the calling
  // thread reports their progress.
  std::mutex mutex;
  // Signalled when a file is done or a reader ends. The mutex guards state, moved and running,
  // which the readers share with the calling thread.
  std::condition_variable changed;
  bool moved = false;
  int running = 0;
  std::atomic_bool cancelled{false};
  // One destination's copy as it is read back.
  struct Copy {
    explicit Copy(const QString& copyFolder) : folder(copyFolder), history(copyFolder) { result.folder = copyFolder; }
    QString folder;
    AscMhlHistory history;
    QList<AscMhlHistory::Entry> entries;
    DestinationResult result;
  };
  // What one reader alone fills in. It needs no lock, because the calling thread looks at it only
  // after the join.
  struct Reading {
    std::unique_ptr<Copy> destination;
    QList<Problem> problems;
    qint64 bytesReadBack = 0;
  };
  std::vector<Reading> readings;
  for (const QString& base : options_.destinations)
    readings.push_back({std::make_unique<Copy>(canonical(base) + QLatin1Char('/') + options_.name), {}, 0});

  auto readBack = [&](const QString& base, Reading& reading) {
    Copy& destination = *reading.destination;
    QList<Problem>& problems = reading.problems;
    QString reason;
    if (!QFileInfo(destination.folder).isDir() || !destination.history.load(&reason)) {
      // The reason is still empty when the folder itself is missing, and then the message says so.
      // Stopping the destination keeps the card from being called safe.
      problems.append({base, {}, reason.isEmpty() ? QStringLiteral("no copy in %1").arg(destination.folder) : reason});
      destination.result.stopped = true;
      return;
    }
    // The lists are shared by the readers: only const passes, which never detach them.
    for (const CardSource::Link& link : links) {
      const QByteArray path = QFile::encodeName(destination.folder + QLatin1Char('/') + link.relativePath);
      struct stat existing {};
      // lstat looks at the link itself, so a file or folder standing in its place does not pass.
      // The texts are compared byte for byte, whatever the link points at.
      if (::lstat(path.constData(), &existing) == 0 && S_ISLNK(existing.st_mode) &&
          CardSource::linkText(AT_FDCWD, path.constData()) == link.target)
        ++destination.result.linksVerified;
      else
        problems.append({destination.folder, link.relativePath, QStringLiteral("is not the card's link")});
    }
    std::map<std::pair<dev_t, ino_t>, std::pair<QString, QString>> linkedCopies;  // format and digest of linked copies
    for (const CardSource::File& file : files) {
      // Polled between files, so the file being read is finished first. The entries gathered until
      // then are still written to the history below.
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
      // A digest is reused only if it was made in the format this name's history entry asks for;
      // one file recorded as xxh64 under one name and md5 under another is hashed again.
      const auto digest = same != linkedCopies.end() && same->second.first == known->format ? same->second.second
                          : format ? OffloadHash::ofFile(path, *format, &reason)
                                   : std::nullopt;
      if (digest && statted && same == linkedCopies.end()) linkedCopies[{status.st_dev, status.st_ino}] = {known->format, *digest};
      // Starts from the history's record, so the format and the recorded size carry over; the hash
      // is replaced only when the copy reads differently.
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
        // Needs both sides: the card lists this as a further name, and the copy shares its inode
        // with one read earlier. A separate copy with the right hash counts as a verified file but
        // not as a kept hard link. Adding to the map above leaves the iterator valid, so it still
        // tells what was found before.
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
    // Failed entries are written as well as verified ones. With nothing checked, no generation is
    // made.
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
      // Counted before the thread starts; otherwise the loop below could find running at 0 and
      // leave before a reader had begun.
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
    // Taken under the same lock as the state, so the last file's progress is still reported before
    // the loop ends.
    const bool done = running == 0;
    const Progress now = state;
    const bool report = moved;
    moved = false;
    lock.unlock();
    // Called without the lock, so a slow callback does not hold up the readers. Files finished
    // meanwhile are joined into one later report.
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
}
