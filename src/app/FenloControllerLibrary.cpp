// The library: saving, removing and restoring groups in the settings store.
#include <QFileInfo>
#include <QRandomGenerator>

#include "app/FenloController.h"
#include "app/FenloPreferences.h"
#include "base/UserDefaults.h"

using FenloPreferences::kMovieGroups;

QVariantMap FenloController::storedLibrary() const { return userDefaults_->dictionaryForKey(kMovieGroups); }

void FenloController::saveGroupToDefaults(const MovieGroupPtr& group) {
  if (!group) return;
  {
    std::lock_guard<std::recursive_mutex> locker(lockMovieGroups_);
    const QVariant stored = userDefaults_->objectForKey(kMovieGroups);
    if (!stored.isValid()) return;
    QVariantMap library = stored.toMap();
    if (group->groupId().isNull()) setUniqueIdForGroup(group);
    group->createDictionaryForGroup();
    library.insert(group->groupId(), group->groupDictionary());
    userDefaults_->setObject(library, kMovieGroups);
  }
  synchronizeUserDefaults();
}

void FenloController::removeGroupFromDefaults(const MovieGroupPtr& group) {
  if (!group) return;
  {
    std::lock_guard<std::recursive_mutex> locker(lockMovieGroups_);
    const QVariant stored = userDefaults_->objectForKey(kMovieGroups);
    const QString id = group->groupId();
    if (!stored.isValid() || id.isNull()) return;
    QVariantMap library = stored.toMap();
    if (!library.contains(id)) return;
    library.remove(id);
    userDefaults_->setObject(library, kMovieGroups);
  }
  synchronizeUserDefaults();
}

// Flushes on a short-lived thread. Requests that arrive while a flush runs
// are folded into one more flush, so a burst of saves writes the file a few
// times rather than once per save; the last state always reaches the disk.
void FenloController::synchronizeUserDefaults() {
  flushPending_.store(true);
  bool expected = false;
  if (!flushRunning_.compare_exchange_strong(expected, true)) return;
  startDetached([this] {
    do {
      while (flushPending_.exchange(false)) userDefaults_->synchronize();
      flushRunning_.store(false);
      // A request that came after the last flush but saw this thread still
      // running has started no thread of its own: take it over.
    } while (flushPending_.load() && !flushRunning_.exchange(true));
  });
}

void FenloController::setUniqueIdForGroup(const MovieGroupPtr& group) {
  if (!group) return;
  std::lock_guard<std::recursive_mutex> locker(lockMovieGroups_);
  const QVariantMap stored = storedLibrary();
  for (;;) {
    const uint32_t draw = groupIdSource_ ? groupIdSource_() : QRandomGenerator::system()->generate();
    const QString id = QString::number(draw % 10000U);
    bool taken = stored.contains(id);
    for (const MovieGroupPtr& other : movieGroups()) {
      if (taken) break;
      taken = other != group && other->groupId() == id;
    }
    if (!taken) {
      group->setGroupId(id);
      return;
    }
  }
}

bool FenloController::groupIsValid(const MovieGroupPtr& group) const {
  return group && movieGroups().contains(group);
}

MovieGroupList FenloController::movieGroups() const {
  std::lock_guard<std::mutex> locker(movieGroupsListMutex_);
  return movieGroups_;
}

void FenloController::storeMovieGroups(const MovieGroupList& groups) {
  std::lock_guard<std::mutex> locker(movieGroupsListMutex_);
  movieGroups_ = groups;
}

MovieGroupPtr FenloController::loadedGroup() const {
  std::lock_guard<std::mutex> locker(movieGroupsListMutex_);
  return loadedGroup_;
}

void FenloController::loadDefaults() {
  const QVariantMap library = storedLibrary();
  const QString thumbnails = thumbnailsFolder();
  const QString oldFolder = oldImagesFolder();
  MovieGroupList kept;
  for (auto it = library.cbegin(); it != library.cend(); ++it) {
    const QVariantMap dictionary = it.value().toMap();
    MovieGroupPtr group = MovieGroup::groupFromDictionary(&dictionary);
    const QString image = group->groupImagePath();
    if (!image.isNull() && image.contains(oldFolder)) group->setGroupImagePath(QString(image).replace(oldFolder, thumbnails));
    // A card that is not mounted now stays in the store for a later run.
    if (QFileInfo::exists(group->rootPath())) kept.append(group);
  }
  {
    std::lock_guard<std::recursive_mutex> locker(lockMovieGroups_);
    storeMovieGroups(kept);
  }
  for (const MovieGroupPtr& group : kept) {
    QMetaObject::invokeMethod(this, [this, group] { addImageCellToTableRepresentingGroup(group); }, Qt::QueuedConnection);
    startDetached([this, group] { watchGroupForAddedVideos(group); });
  }
  if (!kept.isEmpty()) {
    QMetaObject::invokeMethod(
        this,
        [this, last = kept.last()] {
          reloadGroupList();
          loadMovieGroup(last);
        },
        Qt::QueuedConnection);
  }
}
