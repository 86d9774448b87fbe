#include "formats/ClipScanner.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "formats/HDUtilities.h"
#include "formats/PanasonicP2Utilities.h"
#include "base/Diagnostics.h"
#include "probe/BRNFFmpegMovie.h"
#include "probe/FFmpegUtilities.h"
#include "util/DirectoryUtilities.h"

QStringList ClipScanner::candidateFilesAtPath(const QString& path, bool recursiveSearch) {
  const QFileInfo info(path);
  if (!info.exists()) return {};
  if (info.isDir()) return DirectoryUtilities::sourceFilesAtDirectory(path, recursiveSearch);
  return {path};
}

bool ClipScanner::fileIsAcceptedClip(const QString& path) {
  // All three conditions must hold; the path tests run first, the library
  // open (which reads the file) before the recognisers, whose later members
  // probe the file too.
  if (PanasonicP2Utilities::filePathIsP2AudioFile(path)) return false;
  if (!FFmpegUtilities::filePathExtensionIsValid(path)) return false;
  // A single still picture (an EOS card's .THM beside its movie) opens in
  // the libraries but is not a clip.
  BRNFFmpegMovie movie(path);
  if (movie.openForReading() && !movie.isStillImage()) return true;
  return HDUtilities::volumeTypeFromFilePath(path) != VolumeUtilities::undefinedType();
}

QStringList ClipScanner::movieFilesInFileList(const QStringList& paths, const Progress& progress, int workers) {
  std::vector<char> accepted(paths.size(), 0);
  QStringList kept;
  runInOrder(
      paths.size(), workers, [&](qsizetype i) { accepted[i] = fileIsAcceptedClip(paths.at(i)) ? 1 : 0; },
      [&](qsizetype i) {
        if (accepted[i]) kept.append(paths.at(i));
        if (progress) progress(paths.at(i), i, paths.size(), accepted[i] != 0);
      });
  return kept;
}

QStringList ClipScanner::movieFilesAtPath(const QString& path, bool recursiveSearch, const Progress& progress,
                                          int workers) {
  return movieFilesInFileList(candidateFilesAtPath(path, recursiveSearch), progress, workers);
}

int ClipScanner::defaultWorkerCount() { return std::clamp(QThread::idealThreadCount(), 1, 8); }

namespace {

void runGuarded(const std::function<void(qsizetype)>& work, qsizetype index) {
  try {
    work(index);
  } catch (const std::exception& e) {
    Diagnostics::logException(e);
  } catch (...) {
    Diagnostics::log(QStringLiteral("unknown exception while examining a file"));
  }
}

}  // namespace

void ClipScanner::runInOrder(qsizetype count, int workers, const std::function<void(qsizetype)>& work,
                             const std::function<void(qsizetype)>& deliver) {
  if (count <= 0) return;
  if (workers <= 0) {
    for (qsizetype i = 0; i < count; ++i) {
      runGuarded(work, i);
      deliver(i);
    }
    return;
  }

  QCoreApplication* app = QCoreApplication::instance();
  const bool servesMainThread = app != nullptr && QThread::currentThread() == app->thread();

  // done[i] is published with release and read with acquire, so whatever
  // work(i) wrote is visible to deliver(i); the mutex only guards the wait.
  std::mutex mutex;
  std::condition_variable finished;
  std::vector<std::atomic<bool>> done(count);
  std::atomic<qsizetype> next{0};

  auto worker = [&] {
    for (qsizetype i = next++; i < count; i = next++) {
      runGuarded(work, i);
      done[i].store(true, std::memory_order_release);
      { std::lock_guard<std::mutex> lock(mutex); }  // no lost wake-up between test and wait
      finished.notify_one();
      // Wake the main thread out of its event wait.
      if (servesMainThread) QMetaObject::invokeMethod(app, [] {}, Qt::QueuedConnection);
    }
  };
  std::vector<std::thread> threads;
  const qsizetype threadCount = std::min<qsizetype>(workers, count);
  threads.reserve(threadCount);
  for (qsizetype t = 0; t < threadCount; ++t) threads.emplace_back(worker);

  for (qsizetype delivered = 0; delivered < count;) {
    auto ready = [&] { return done[delivered].load(std::memory_order_acquire); };
    if (!servesMainThread) {
      std::unique_lock<std::mutex> lock(mutex);
      finished.wait(lock, ready);
    }
    if (ready()) {
      deliver(delivered++);
    } else {
      // The workers may be waiting for a probe that only this thread runs.
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
  }
  for (std::thread& thread : threads) thread.join();
}
