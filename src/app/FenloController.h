#pragma once

#include <QImage>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QRecursiveMutex>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "app/DetachedThreads.h"
#include "app/MovieGroup.h"
#include "app/MovieThumbnail.h"
#include "base/WakeableWait.h"
#include "ui/AlertPanel.h"
#include "ui/ImageTextCell.h"
#include <QCache>

class BRNAboutWindow;
class BRNApplicationLauncherController;
class BRNSoftwareUpdateWindowController;
class Fenlo;
class FenloMainWindow;
class CellListModel;
class ThumbnailItemModel;
class QWidget;
class UserDefaults;

// The main controller: owns the library of groups, the clips on show, the
// main window, the three locks and every background thread of the library.
//
// Lock discipline: lockMovieGroups, lockThumbnails and a group's own lock are
// never held two at a time, and none is held while a call waits for the main
// thread. Lists (movieGroups, thumbnailItems, a group's clips) are replaced
// whole, never edited in place.
//
// The concerns live in one file each: FenloController.cpp (start-up, folders,
// general actions), FenloControllerLibrary.cpp, FenloControllerImport.cpp,
// FenloControllerImages.cpp, FenloControllerViews.cpp,
// FenloControllerDispatch.cpp.
// Collaborators and timings; the defaults are the application's.
struct FenloControllerOptions {
  using AlertHandler = std::function<void(const QString& title, const QString& message)>;
  UserDefaults* userDefaults = nullptr;  // the standard store when null
  QString bundlePath;                    // folder of the executable when empty
  QString temporaryRoot;                 // the platform's temporary folder when empty
  int watcherIntervalMs = 10000;
  int stabilityIntervalMs = 2000;
  int progressDelayMs = 1000;
  int posterThreads = 0;                 // one per core when 0
  AlertHandler alert;                    // an application-modal message box when empty
  AlertPanel::Responder alertChoice;     // answers the update and launcher alerts; real panels when empty
};


class FenloController : public QObject, public ImageTextCellDataDelegate {
  Q_OBJECT

 public:
  using AlertHandler = std::function<void(const QString& title, const QString& message)>;

  using Options = FenloControllerOptions;

  static constexpr int kTailLength = 1000;
  static const QString videoPlayerTitle;  // "Fenlo Player"

  explicit FenloController(Options options = Options(), QObject* parent = nullptr);
  ~FenloController() override;

  // Start-up and shut-down.
  void awakeFromNib();
  void setDelegates();
  void createTempDirectory();
  QString tempDirectory() const;
  void entertainWhileSaving();
  void saveDefaults();
  bool defaultsSaved() const { return defaultsSaved_.load(); }
  // Tells every background thread to stop and waits until they have,
  // serving their main-thread calls meanwhile. Idempotent.
  void stopBackgroundThreads();
  bool isStopping() const { return stop_.isStopped(); }
  int activeBackgroundThreads() const { return threads_.active(); }

  FenloMainWindow* windowMain() const { return windowMain_.get(); }
  UserDefaults& userDefaults() const { return *userDefaults_; }
  QString pathToPlayerExecutable() const { return pathToPlayerExecutable_; }
  QString pathToPlayerApp() const { return pathToPlayerApp_; }

  // Library (records saved one group at a time under FenloMovieGroups).
  void saveGroupToDefaults(const MovieGroupPtr& group);
  void removeGroupFromDefaults(const MovieGroupPtr& group);
  void synchronizeUserDefaults();
  void loadDefaults();
  void setUniqueIdForGroup(const MovieGroupPtr& group);
  bool groupIsValid(const MovieGroupPtr& group) const;
  MovieGroupList movieGroups() const;
  MovieGroupPtr loadedGroup() const;
  MovieThumbnailList thumbnailItems() const;
  // Seam for tests: the random draw of group ids.
  void setGroupIdSource(std::function<uint32_t()> source) { groupIdSource_ = std::move(source); }

  // Import and watching.
  void createGroupForItemAtPath(const QString& path);
  void createGroupForItemAtPathWithValidatedSize(const QString& path);
  void createGroupForItemAtPathWithValidatedSizeAndAnimation(const QString& path);
  void createGroupForItemAtPath(const QString& path, bool validateFileSizes);
  bool groupExistsForPath(const QString& path) const;
  void addFilePathsToMovieGroups(const QStringList& paths, const QString& rootFolderPath, bool validateFileSizes = false);
  QStringList movieFilesAtPath(const QString& path, bool recursiveSearch) const;
  QStringList movieFilesInFileList(const QStringList& paths) const;
  MovieThumbnailList thumbnailsForMoviePaths(const QStringList& paths);
  MovieThumbnailPtr thumbnailForFilePath(const QString& path);
  MovieThumbnailList movieThumbnailsAtPath(const QString& path, bool recursiveSearch);
  void threadedValidateFileSizesForGroup(const QVariantList& arguments);
  void validateFileSizesForMovies(const QStringList& paths, const MovieGroupPtr& group);
  void watchGroupForAddedVideos(const MovieGroupPtr& group);
  void removeMovieGroupAtIndex(int index);
  void removeMovieGroup(const MovieGroupPtr& group);
  // Starts the import of each path on its own thread, as a drop does; paths
  // that do not exist are skipped. Answers the paths that were started.
  QStringList importPaths(const QStringList& paths, bool showProgress);
  // A path a companion sent: imported on its own thread with the stability
  // test and the progress panel.
  void startCompanionImport(const QString& path);

  // Images.
  QString thumbnailsFolder() const;
  QString writeMoviePosterToDiskForMoviePath(const QString& moviePath);
  QImage imageForGroup(const MovieGroupPtr& group);
  void createImageForGroup(const MovieGroupPtr& group);
  void ensureThumbnailFolderExists();
  QString oldImagesFolder() const;
  void removeTemporaryItemsFromTempFolder();
  // Deletes images this program wrote into the thumbnails folder; any
  // other path is left alone. Answers how many were deleted.
  int removeWrittenImages(const QStringList& paths);
  // Name of the list of image files this program wrote into the thumbnails
  // folder; only files listed there are ever deleted from it.
  static const QString kImageLedgerName;

  // Views.
  void addImageCellToTableRepresentingGroup(const MovieGroupPtr& group);
  void loadCellsForMovieGroupsInArray(const MovieGroupList& groups);
  void loadMovieGroup(const MovieGroupPtr& group);
  void setThumbnailItems(const MovieThumbnailList& items);
  void loadItemViewForIndex(qint64 index);
  void registerTablesForDragAndDrop();
  void reloadGroupList();
  CellListModel* controllerCells() const { return controllerCells_; }
  ThumbnailItemModel* controllerThumbnail() const { return controllerThumbnail_; }
  QProgressDialog* panelLoadVideoGroup() const { return panelLoadVideoGroup_; }
  // Opens an import progress for a path (label: its last component).
  void beginImportProgress(const QString& path);
  void endImportProgress();

  // The group list's data: the title, "%d files" and the group image.
  std::optional<QString> primaryTextForCell(const QVariant& element) const override;
  std::optional<QString> secondaryTextForCell(const QVariant& element) const override;
  std::optional<QImage> iconForCell(const QVariant& element) const override;

  // Player dispatch.
  bool canCommunicateWithDistributedPlayer() const;

  // Software update and companions.
  BRNSoftwareUpdateWindowController* updateController() const { return updateController_.get(); }
  BRNApplicationLauncherController* appLaunchController() const { return appLaunchController_.get(); }

 public Q_SLOTS:
  void importMovieFiles();
  void refreshMovieGroups();
  void removeMovieFiles();
  void changeVisibleItemListView();
  void showAbout();
  void checkForUpdates();
  void launchMirefold();
  void launchCaddowPro();
  void tableViewClicked(int row);

 private:
  MovieGroupPtr groupForElement(const QVariant& element) const;
  void alert(const QString& title, const QString& message);
  void startDetached(std::function<void()> body) { threads_.start(std::move(body)); }
  int workerCount() const;
  int selectedGroupRow() const;
  QByteArray encodeImage(const QImage& image) const;
  QString writeImageFile(const QString& name, const QByteArray& encoded);
  void recordWrittenImage(const QString& path);
  QImage fileIconImage(const QString& path) const;
  QImage posterImageForMoviePath(const QString& moviePath) const;
  void appendThumbnails(const MovieGroupPtr& group, const MovieThumbnailList& made);
  void showGroupIfLoaded(const MovieGroupPtr& group);
  QVariantMap storedLibrary() const;

  Options options_;
  UserDefaults* userDefaults_ = nullptr;

  // Standard mutexes rather than Qt's: ThreadSanitizer sees them.
  mutable std::recursive_mutex lockMovieGroups_;
  mutable std::recursive_mutex lockThumbnails_;
  std::mutex lockPlayerCreate_;

  // The list itself sits behind a leaf mutex held only to copy or store it:
  // the window reads it while a save holds lockMovieGroups_ across a slow
  // settings write, and must not wait for that. Compound changes still run
  // under lockMovieGroups_.
  MovieGroupList movieGroups_;
  mutable std::mutex movieGroupsListMutex_;
  void storeMovieGroups(const MovieGroupList& groups);
  MovieGroupPtr loadedGroup_;           // guarded by movieGroupsListMutex_
  MovieThumbnailList thumbnailItems_;   // guarded by lockThumbnails_

  QString pathToPlayerExecutable_;
  QString pathToPlayerApp_;
  QString tempDirectory_;
  std::atomic<bool> defaultsSaved_{false};
  std::function<uint32_t()> groupIdSource_;

  std::unique_ptr<FenloMainWindow> windowMain_;
  CellListModel* controllerCells_ = nullptr;
  ImageTextCell* groupCell_ = nullptr;
  mutable QCache<QString, QImage> groupIcons_{200};  // main thread only
  ThumbnailItemModel* controllerThumbnail_ = nullptr;
  QPointer<QProgressDialog> panelLoadVideoGroup_;
  int activeImports_ = 0;  // main thread only

  // Settings flushes: one thread at a time, later requests folded into it.
  std::atomic<bool> flushPending_{false};
  std::atomic<bool> flushRunning_{false};

  std::unique_ptr<Fenlo> updateApplication_;
  std::unique_ptr<BRNSoftwareUpdateWindowController> updateController_;
  std::unique_ptr<BRNApplicationLauncherController> appLaunchController_;
  std::unique_ptr<BRNAboutWindow> windowAbout_;

  WakeableWait stop_;
  DetachedThreads threads_;
};
