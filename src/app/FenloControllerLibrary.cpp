// The library: forwarded to GroupLibrary, which owns the groups and their
// records in the settings store.
#include "app/FenloController.h"
#include "base/UserDefaults.h"
#include "library/GroupLibrary.h"
#include "library/PosterStore.h"

void FenloController::saveGroupToDefaults(const MovieGroupPtr& group) { library_->saveGroupToDefaults(group); }

void FenloController::removeGroupFromDefaults(const MovieGroupPtr& group) { library_->removeGroupFromDefaults(group); }

void FenloController::synchronizeUserDefaults() { library_->synchronizeUserDefaults(); }

void FenloController::setUniqueIdForGroup(const MovieGroupPtr& group) { library_->setUniqueIdForGroup(group); }

void FenloController::setGroupIdSource(std::function<uint32_t()> source) { library_->setGroupIdSource(std::move(source)); }

bool FenloController::groupIsValid(const MovieGroupPtr& group) const { return library_->groupIsValid(group); }

MovieGroupList FenloController::movieGroups() const { return library_->movieGroups(); }

MovieGroupPtr FenloController::loadedGroup() const { return library_->loadedGroup(); }

void FenloController::loadDefaults() {
  // A damaged settings file was kept aside when the store was opened: the
  // user hears where, rather than finding an empty window.
  if (const QStringList copies = userDefaults_->setAsideCopies(); !copies.isEmpty())
    alert(QStringLiteral("Library Not Read"),
          QStringLiteral("The library could not be read from %1: the file is damaged. It was kept as %2, and Fenlo "
                         "starts without it.")
              .arg(userDefaults_->filePath(), copies.join(QStringLiteral(", "))));
  const MovieGroupList kept = library_->restoreGroups(posters_->oldImagesFolder(), posters_->thumbnailsFolder());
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
