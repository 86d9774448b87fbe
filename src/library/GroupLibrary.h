#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include "base/DetachedThreads.h"
#include "library/MovieGroup.h"

class UserDefaults;

// The library of groups: the groups on show, the loaded group, their ids and
// their records in the settings store (one dictionary per group under
// FenloMovieGroups), and the flushes of that store.
//
// Lock discipline: lockMovieGroups guards compound changes (read, decide,
// store); the list itself sits behind a leaf mutex held only to copy or
// store it, so the window can read it while a save holds lockMovieGroups
// across a slow settings write. Lists are replaced whole, never edited.
class GroupLibrary {
 public:
  // The stored records keep no order: the ids in the order the groups are
  // shown (groups absent in this run keep their places), and when each
  // group was added, are kept beside them.
  static const QString kGroupOrderKey;       // "FenloGroupOrder": list of ids
  static const QString kGroupAddedDatesKey;  // "FenloGroupAddedDates": id to ISO 8601 date
  enum class GroupOrder { Title, DateAdded };

  explicit GroupLibrary(UserDefaults& store);
  ~GroupLibrary();
  GroupLibrary(const GroupLibrary&) = delete;
  GroupLibrary& operator=(const GroupLibrary&) = delete;

  UserDefaults& store() const { return store_; }

  // The stored records.
  void saveGroupToDefaults(const MovieGroupPtr& group);
  void removeGroupFromDefaults(const MovieGroupPtr& group);
  // Flushes the store on a short-lived thread; requests that arrive while a
  // flush runs are folded into one more flush.
  void synchronizeUserDefaults();
  QVariantMap storedLibrary() const;
  // The stored groups whose root exists now, in the order kept (groups the
  // order does not name follow, by id), with image
  // paths in `oldImagesFolder` moved to `thumbnailsFolder`; they become the
  // groups on show. A group whose card is not mounted stays stored.
  MovieGroupList restoreGroups(const QString& oldImagesFolder, const QString& thumbnailsFolder);

  // Ids: a draw of 0..9999 that no shown or stored group has.
  void setUniqueIdForGroup(const MovieGroupPtr& group);
  // Seam for tests: the random draw of group ids.
  void setGroupIdSource(std::function<uint32_t()> source) { groupIdSource_ = std::move(source); }

  // The groups on show.
  MovieGroupList movieGroups() const;
  bool groupIsValid(const MovieGroupPtr& group) const;
  bool groupExistsForPath(const QString& path) const;
  // Appends the group unless one with its root path is on show; true when added.
  bool addGroupUnlessPathExists(const MovieGroupPtr& group);
  MovieGroupPtr groupAtIndex(qsizetype index) const;  // null when out of range
  qsizetype indexOfGroup(const MovieGroupPtr& group) const;
  void removeGroupFromList(const MovieGroupPtr& group);
  // Reorders the groups on show (titles compared as a person reads them;
  // dates oldest first) and keeps the order.
  void sortGroups(GroupOrder order);
  // When the group was added, invalid when not known (a group stored
  // before dates were kept).
  QDateTime dateAdded(const MovieGroupPtr& group) const;
  MovieGroupPtr loadedGroup() const;
  void setLoadedGroup(const MovieGroupPtr& group);
  // Image files that groups on show or stored (absent in this run) use.
  QSet<QString> imagePathsInUse() const;

  // The application's quit has saved the library.
  void markSaved() { saved_.store(true); }
  bool saved() const { return saved_.load(); }

  // Waits until no flush runs, calling `pump` meanwhile.
  void waitForFlushes(const std::function<void()>& pump);
  int activeFlushes() const { return threads_.active(); }

 private:
  void storeMovieGroups(const MovieGroupList& groups);
  // Writes the order of the groups on show into the kept order; under
  // lockMovieGroups.
  void storeGroupOrder();

  UserDefaults& store_;
  // Standard mutexes rather than Qt's: ThreadSanitizer sees them.
  mutable std::recursive_mutex lockMovieGroups_;
  MovieGroupList movieGroups_;                 // guarded by movieGroupsListMutex_
  MovieGroupPtr loadedGroup_;                  // guarded by movieGroupsListMutex_
  mutable std::mutex movieGroupsListMutex_;
  std::function<uint32_t()> groupIdSource_;

  // Settings flushes: one thread at a time, later requests folded into it.
  std::atomic<bool> flushPending_{false};
  std::atomic<bool> flushRunning_{false};
  std::atomic<bool> saved_{false};
  DetachedThreads threads_;
};
