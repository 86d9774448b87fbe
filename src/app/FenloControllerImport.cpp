// Importing paths into groups, the watcher per group and the file-stability
// test for groups a companion may still be filling.
#include <QDir>
#include <QFileInfo>
#include <QProgressDialog>

#include <algorithm>

#include "app/FenloController.h"
#include "app/FenloMainWindow.h"
#include "app/FenloPreferences.h"
#include "app/PathText.h"
#include "ui/FileOrFolderDialog.h"
#include "base/Diagnostics.h"
#include "base/MainThread.h"
#include "base/UserDefaults.h"
#include "util/DirectoryUtilities.h"
#include "util/FileUtilities.h"
#include "formats/ClipScanner.h"

namespace {

bool isFolder(const QString& path) { return QFileInfo(path).isDir(); }

}  // namespace

void FenloController::importMovieFiles() {
  const QString path = FileOrFolderDialog::chooseFileOrFolder(
      windowMain_.get(), QStringLiteral("Please select a movie file or a directory containing movie files."));
  if (path.isEmpty() || !QFileInfo::exists(path)) return;
  importPaths({path}, true);
}

QStringList FenloController::importPaths(const QStringList& paths, bool showProgress) {
  QStringList started;
  for (const QString& path : paths) {
    if (!QFileInfo::exists(path)) continue;
    started.append(path);
    if (showProgress) beginImportProgress(path);
    startDetached([this, path, showProgress] {
      createGroupForItemAtPath(path, false);
      if (showProgress) QMetaObject::invokeMethod(this, [this] { endImportProgress(); }, Qt::QueuedConnection);
    });
  }
  return started;
}

void FenloController::startCompanionImport(const QString& path) {
  startDetached([this, path] { createGroupForItemAtPathWithValidatedSizeAndAnimation(path); });
}

void FenloController::createGroupForItemAtPath(const QString& path) {
  createGroupForItemAtPath(path, false);
  QMetaObject::invokeMethod(this, [this] { endImportProgress(); }, Qt::QueuedConnection);
}

void FenloController::createGroupForItemAtPathWithValidatedSize(const QString& path) {
  createGroupForItemAtPath(path, true);
  QMetaObject::invokeMethod(this, [this] { endImportProgress(); }, Qt::QueuedConnection);
}

void FenloController::createGroupForItemAtPathWithValidatedSizeAndAnimation(const QString& path) {
  QMetaObject::invokeMethod(this, [this, path] { beginImportProgress(path); }, Qt::QueuedConnection);
  if (stop_.waitFor(options_.progressDelayMs)) {
    QMetaObject::invokeMethod(this, [this] { endImportProgress(); }, Qt::QueuedConnection);
    return;
  }
  createGroupForItemAtPathWithValidatedSize(path);
}

void FenloController::createGroupForItemAtPath(const QString& path, bool validateFileSizes) {
  if (!QFileInfo::exists(path) || groupExistsForPath(path)) return;
  QStringList files;
  if (!validateFileSizes && isFolder(path))
    files = DirectoryUtilities::sourceFilesAtDirectory(path, userDefaults_->boolForKey(FenloPreferences::kRecursiveMovieSearch));
  addFilePathsToMovieGroups(files, path, validateFileSizes);
}

bool FenloController::groupExistsForPath(const QString& path) const {
  const MovieGroupList groups = movieGroups();
  return std::any_of(groups.cbegin(), groups.cend(), [&](const MovieGroupPtr& g) { return g->rootPath() == path; });
}

void FenloController::addFilePathsToMovieGroups(const QStringList& paths, const QString& rootFolderPath,
                                                bool validateFileSizes) {
  if (!QFileInfo::exists(rootFolderPath)) return;
  MovieGroupPtr group = MovieGroup::create();
  group->setGroupTitle(PathText::lastPathComponent(rootFolderPath));
  group->setRootPath(rootFolderPath);
  group->setVerifyFileSizes(validateFileSizes);
  group->setTotalFilesAtRootPath(static_cast<int32_t>(std::min<qsizetype>(paths.size(), MovieGroup::kNoFileCount - 1)));

  const QStringList clipPaths =
      movieFilesAtPath(rootFolderPath, userDefaults_->boolForKey(FenloPreferences::kRecursiveMovieSearch));
  if (!validateFileSizes) group->setGroupMovies(thumbnailsForMoviePaths(clipPaths));
  if (isStopping()) return;
  createImageForGroup(group);

  {
    // Two imports of one path started together make one group.
    std::lock_guard<std::recursive_mutex> locker(lockMovieGroups_);
    if (groupExistsForPath(rootFolderPath)) return;
    MovieGroupList groups = movieGroups();
    groups.append(group);
    storeMovieGroups(groups);
  }
  MainThread::runAndWait([this, group] {
    addImageCellToTableRepresentingGroup(group);
    // With nothing on show yet (a first run), the new group is shown.
    if (!loadedGroup()) loadMovieGroup(group);
  });
  if (validateFileSizes) {
    const QVariantList arguments{QVariant::fromValue(clipPaths), QVariant::fromValue(group)};
    startDetached([this, arguments] { threadedValidateFileSizesForGroup(arguments); });
  }
  startDetached([this, group] { watchGroupForAddedVideos(group); });
  if (!validateFileSizes && group->numberOfMovies() == 0)
    alert(QStringLiteral("No Video Found"), QStringLiteral("No playable videos were found at the path %1").arg(rootFolderPath));
  QMetaObject::invokeMethod(this, [this] { reloadGroupList(); }, Qt::QueuedConnection);
}

QStringList FenloController::movieFilesAtPath(const QString& path, bool recursiveSearch) const {
  return ClipScanner::movieFilesAtPath(path, recursiveSearch, {}, workerCount());
}

QStringList FenloController::movieFilesInFileList(const QStringList& paths) const {
  return ClipScanner::movieFilesInFileList(paths, {}, workerCount());
}

MovieThumbnailList FenloController::thumbnailsForMoviePaths(const QStringList& paths) {
  // Frames are grabbed, scaled and encoded on every core; the files are then
  // named and written in list order, so name clashes resolve as they would one
  // by one (the first A001.MOV keeps the plain name).
  const int count = int(paths.size());
  std::vector<QImage> posters(count);
  parallelFor(count, workerCount(), [&](int i) { posters[i] = posterImageForMoviePath(paths[i]); },
              [this] { return isStopping(); });
  MovieThumbnailList thumbnails;
  thumbnails.reserve(count);
  for (int i = 0; i < count && !isStopping(); ++i) {
    const QString written =
        posters[i].isNull() ? QString("") : writeImageFile(PathText::lastPathComponent(paths[i]), encodeImage(posters[i]));
    thumbnails.append(MovieThumbnail::create(written, paths[i]));
  }
  return thumbnails;
}

MovieThumbnailPtr FenloController::thumbnailForFilePath(const QString& path) {
  return MovieThumbnail::create(writeMoviePosterToDiskForMoviePath(path), path);
}

MovieThumbnailList FenloController::movieThumbnailsAtPath(const QString& path, bool recursiveSearch) {
  return thumbnailsForMoviePaths(movieFilesAtPath(path, recursiveSearch));
}

void FenloController::threadedValidateFileSizesForGroup(const QVariantList& arguments) {
  if (arguments.size() != 2) return;
  const QStringList paths = arguments.at(0).toStringList();
  const MovieGroupPtr group = arguments.at(1).value<MovieGroupPtr>();
  if (!group) return;
  validateFileSizesForMovies(paths, group);
}

void FenloController::appendThumbnails(const MovieGroupPtr& group, const MovieThumbnailList& made) {
  group->lockGroup();
  MovieThumbnailList movies = group->groupMovies();
  const qsizetype before = movies.size();
  for (const MovieThumbnailPtr& thumbnail : made) {
    // The stability test and the watcher may both have found this file.
    if (!group->groupContainsMovieAtPath(thumbnail->movieFilePath()) &&
        std::none_of(movies.cbegin() + before, movies.cend(),
                     [&](const MovieThumbnailPtr& m) { return m->movieFilePath() == thumbnail->movieFilePath(); }))
      movies.append(thumbnail);
  }
  if (movies.size() != before) group->setGroupMovies(movies);
  group->unlockGroup();
}

void FenloController::showGroupIfLoaded(const MovieGroupPtr& group) {
  if (loadedGroup() == group) MainThread::runAndWait([this, group] { loadMovieGroup(group); });
}

void FenloController::validateFileSizesForMovies(const QStringList& paths, const MovieGroupPtr& group) {
  struct Pending {
    QString path;
    QByteArray bytes;
  };
  QList<Pending> pending;
  for (const QString& path : paths) {
    const std::optional<QByteArray> tail = FileUtilities::lastBytesinFile(path, kTailLength);
    if (tail) pending.append({path, *tail});
  }
  while (!pending.isEmpty()) {
    // Two readings of a tail taken at once always agree; the comparison is
    // made one period after the snapshot so that a file still being copied
    // is held back.
    if (stop_.waitFor(options_.stabilityIntervalMs)) break;
    MovieThumbnailList made;
    QList<Pending> still;
    for (const Pending& entry : pending) {
      const std::optional<QByteArray> tail = FileUtilities::lastBytesinFile(entry.path, kTailLength);
      if (tail && *tail == entry.bytes) {
        made.append(thumbnailForFilePath(entry.path));
      } else if (tail) {
        // A file still being written: compare the next reading with this one.
        still.append({entry.path, *tail});
      } else {
        still.append(entry);
      }
    }
    if (!made.isEmpty()) {
      appendThumbnails(group, made);
      showGroupIfLoaded(group);
      saveGroupToDefaults(group);
    }
    pending = still;
    if (pending.isEmpty() || !groupIsValid(group)) break;
  }
}

void FenloController::watchGroupForAddedVideos(const MovieGroupPtr& group) {
  if (!group) return;
  if (group->groupId().isNull()) setUniqueIdForGroup(group);
  // Saves a new group; a restored group whose clips are as stored is not
  // written again.
  {
    const uint64_t version = group->moviesVersion();
    const std::optional<uint64_t> mark = group->dirtyPointer();
    if (!mark || *mark != version) saveGroupToDefaults(group);
  }
  const QString root = group->rootPath();
  if (!isFolder(root)) return;
  while (!isStopping()) {
    Diagnostics::log(QStringLiteral("Searching %1").arg(root));
    const QStringList walk = DirectoryUtilities::sourceFilesAtDirectory(root);
    const auto count = static_cast<int32_t>(std::min<qsizetype>(walk.size(), MovieGroup::kNoFileCount - 1));
    if (count == group->totalFilesAtRootPath()) {
      Diagnostics::log(QStringLiteral("File count unchanged"));
    } else {
      group->setTotalFilesAtRootPath(count);
      QStringList candidates;
      for (const QString& path : walk)
        if (!group->groupContainsMovieAtPath(path)) candidates.append(path);
      const QStringList added = movieFilesInFileList(candidates);
      group->lockGroup();
      const MovieThumbnailList current = group->groupMovies();
      group->unlockGroup();
      MovieThumbnailList removed;
      for (const MovieThumbnailPtr& movie : current)
        if (!QFileInfo::exists(movie->movieFilePath())) removed.append(movie);

      if (!added.isEmpty() || !removed.isEmpty()) {
        if (!added.isEmpty() && group->verifyFileSizes()) {
          const QVariantList arguments{QVariant::fromValue(added), QVariant::fromValue(group)};
          startDetached([this, arguments] { threadedValidateFileSizesForGroup(arguments); });
        } else if (!added.isEmpty()) {
          const MovieThumbnailList made = thumbnailsForMoviePaths(added);
          if (!made.isEmpty()) appendThumbnails(group, made);
          saveGroupToDefaults(group);
        }
        if (!removed.isEmpty()) {
          group->lockGroup();
          MovieThumbnailList kept;
          for (const MovieThumbnailPtr& movie : group->groupMovies())
            if (!removed.contains(movie)) kept.append(movie);
          group->setGroupMovies(kept);
          group->unlockGroup();
          saveGroupToDefaults(group);
        }
        if (groupIsValid(group) && !group->verifyFileSizes()) showGroupIfLoaded(group);
      }
    }
    if (!groupIsValid(group)) break;
    if (stop_.waitFor(options_.watcherIntervalMs)) break;
  }
}

void FenloController::refreshMovieGroups() {
  const int row = selectedGroupRow();
  if (row < 0) {
    alert(QStringLiteral("No Item Selected"), QStringLiteral("Please select an item to reload and try again"));
    return;
  }
  QString root;
  {
    std::lock_guard<std::recursive_mutex> locker(lockMovieGroups_);
    const MovieGroupList groups = movieGroups();
    if (row >= groups.size()) return;
    root = groups.at(row)->rootPath();
  }
  removeMovieGroupAtIndex(row);
  beginImportProgress(root);
  startDetached([this, root] {
    if (stop_.waitFor(options_.progressDelayMs)) {
      QMetaObject::invokeMethod(this, [this] { endImportProgress(); }, Qt::QueuedConnection);
      return;
    }
    createGroupForItemAtPath(root);
  });
}

void FenloController::removeMovieFiles() {
  const int row = selectedGroupRow();
  if (row >= 0) removeMovieGroupAtIndex(row);
}

void FenloController::removeMovieGroup(const MovieGroupPtr& group) {
  qsizetype index = -1;
  {
    std::lock_guard<std::recursive_mutex> locker(lockMovieGroups_);
    index = movieGroups().indexOf(group);
  }
  if (index >= 0) removeMovieGroupAtIndex(int(index));
}

void FenloController::removeMovieGroupAtIndex(int index) {
  MovieGroupPtr group;
  {
    std::lock_guard<std::recursive_mutex> locker(lockMovieGroups_);
    const MovieGroupList groups = movieGroups();
    if (index < 0 || index >= groups.size()) return;
    group = groups.at(index);
  }
  QStringList images{group->groupImagePath()};
  for (const MovieThumbnailPtr& movie : group->groupMovies()) images.append(movie->imagePath());
  removeWrittenImages(images);
  removeGroupFromDefaults(group);
  {
    std::lock_guard<std::recursive_mutex> locker(lockMovieGroups_);
    MovieGroupList groups = movieGroups();
    groups.removeAll(group);
    storeMovieGroups(groups);
  }
  reloadGroupList();
  loadMovieGroup(nullptr);
  loadCellsForMovieGroupsInArray(movieGroups());
}
