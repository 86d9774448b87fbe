#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

#include "base/DetachedThreads.h"
#include "base/WakeableWait.h"
#include "library/MovieGroup.h"

class GroupLibrary;
class ImportListener;
class PosterStore;
class UserDefaults;

// Imports paths into groups, watches each group's folder for added and
// deleted clips, and admits clips a companion may still be copying only once
// their last bytes stop changing. Every import and watcher runs on a thread
// of its own, counted so that stop() can wait for all of them.
class ImportService {
 public:
  static constexpr int kTailLength = 1000;

  struct Timings {
    int watcherIntervalMs = 10000;
    int stabilityIntervalMs = 2000;
    int progressDelayMs = 1000;
    int workers = 0;  // ParallelFor::workerCount when 0
  };

  ImportService(GroupLibrary& library, PosterStore& posters, ImportListener& listener, Timings timings);
  ~ImportService();
  ImportService(const ImportService&) = delete;
  ImportService& operator=(const ImportService&) = delete;

  // Threads.
  void runInBackground(std::function<void()> body) { threads_.start(std::move(body)); }
  // Tells every import and watcher to stop and waits until they have,
  // calling `pump` meanwhile. Idempotent.
  void stop(const std::function<void()>& pump);
  bool isStopping() const { return stop_.isStopped(); }
  int activeThreads() const { return threads_.active(); }
  // Waits up to the progress delay; true when stopping meanwhile.
  bool waitProgressDelay() { return stop_.waitFor(timings_.progressDelayMs); }
  int workerCount() const;

  // Import.
  // Imports a path on a thread of its own; with `reportsEnd` the listener
  // hears importDidEnd when it is done.
  void startImport(const QString& path, bool reportsEnd);
  void startCompanionImport(const QString& path);
  void createGroupForItemAtPath(const QString& path);
  void createGroupForItemAtPathWithValidatedSize(const QString& path);
  void createGroupForItemAtPathWithValidatedSizeAndAnimation(const QString& path);
  void createGroupForItemAtPath(const QString& path, bool validateFileSizes);
  void addFilePathsToMovieGroups(const QStringList& paths, const QString& rootFolderPath, bool validateFileSizes);
  QStringList movieFilesAtPath(const QString& path, bool recursiveSearch) const;
  QStringList movieFilesInFileList(const QStringList& paths) const;
  MovieThumbnailList thumbnailsForMoviePaths(const QStringList& paths);
  MovieThumbnailPtr thumbnailForFilePath(const QString& path);
  MovieThumbnailList movieThumbnailsAtPath(const QString& path, bool recursiveSearch);

  // Stability test and watcher.
  void threadedValidateFileSizesForGroup(const QVariantList& arguments);
  void validateFileSizesForMovies(const QStringList& paths, const MovieGroupPtr& group);
  void watchGroupForAddedVideos(const MovieGroupPtr& group);

 private:
  bool recursiveSearch() const;
  void appendThumbnails(const MovieGroupPtr& group, const MovieThumbnailList& made);

  GroupLibrary& library_;
  PosterStore& posters_;
  ImportListener& listener_;
  const Timings timings_;
  WakeableWait stop_;
  DetachedThreads threads_;
};
