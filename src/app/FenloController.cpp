// Start-up, folders, shut-down and the general menu actions.
#include "app/FenloController.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressDialog>

#include "app/FenloMainWindow.h"
#include "app/PlayerDispatch.h"
#include "library/FenloPreferences.h"
#include "library/PathText.h"
#include "base/Diagnostics.h"
#include "base/UserDefaults.h"
#include "library/GroupLibrary.h"
#include "library/ImportService.h"
#include "library/CardCheckService.h"
#include "library/OffloadService.h"
#include "library/PosterStore.h"
#include "ui/ClipFactsSource.h"
#include "ui/FenloPreferencesController.h"
#include "ui_FenloMainWindow.h"
#include "update/Fenlo.h"
#include "updateui/BRNAboutWindow.h"
#include "updateui/BRNApplicationLauncherController.h"
#include "updateui/BRNSoftwareUpdateWindowController.h"

const QString FenloController::videoPlayerTitle = QStringLiteral("Fenlo Player");

namespace {

// The settings' defaults are registered before the controller uses the
// store. Registering is idempotent, so it is done for every controller: a
// list of stores already seen would hold the addresses of destroyed ones, and
// a new store allocated at such an address would go without defaults.
void registerDefaults(UserDefaults& store) { FenloPreferences::registerDefaultFenloPreferences(store); }

}  // namespace

FenloController::FenloController(Options options, QObject* parent) : QObject(parent), options_(std::move(options)) {
  userDefaults_ = options_.userDefaults ? options_.userDefaults : &UserDefaults::standardUserDefaults();
  registerDefaults(*userDefaults_);
  if (options_.bundlePath.isEmpty()) options_.bundlePath = QCoreApplication::applicationDirPath();
  if (options_.temporaryRoot.isEmpty()) options_.temporaryRoot = QDir::tempPath();
  // The separate player is the executable beside this one.
  pathToPlayerExecutable_ = QStringLiteral("%1/fenlo-player").arg(options_.bundlePath);
  pathToPlayerApp_ = options_.bundlePath;
  // The collaborators, each over what it needs and nothing of the window.
  // A new job (the player dispatch, the update schedule) is built here the
  // same way and its operations forward to it.
  library_ = std::make_unique<GroupLibrary>(*userDefaults_);
  posters_ = std::make_unique<PosterStore>(*userDefaults_, options_.bundlePath, options_.temporaryRoot,
                                           [this](const QString& path) { return fileIconImage(path); });
  ImportService::Timings timings;
  timings.watcherIntervalMs = options_.watcherIntervalMs;
  timings.stabilityIntervalMs = options_.stabilityIntervalMs;
  timings.progressDelayMs = options_.progressDelayMs;
  timings.workers = options_.posterThreads;
  imports_ = std::make_unique<ImportService>(*library_, *posters_, static_cast<ImportListener&>(*this), timings);
  PlayerDispatch::Options player;
  player.playerExecutable = pathToPlayerExecutable_;
  player.registeredNamePrefix = videoPlayerTitle;
  player.launchWaitMs = options_.playerLaunchWaitMs;
  player.callTimeoutMs = options_.playerCallTimeoutMs;
  player.alert = [this](const QString& title, const QString& message) { alert(title, message); };
  dispatch_ = std::make_unique<PlayerDispatch>(*userDefaults_, player);
  offloads_ = std::make_unique<OffloadService>(*library_);
  cardChecks_ = std::make_unique<CardCheckService>(this, [this](const MovieGroupPtr& group) { cardCheckFinished(group); });
}

FenloController::~FenloController() {
  updateController_.reset();  // waits for a running check
  stopBackgroundThreads();
  delete panelLoadVideoGroup_.data();
}

void FenloController::awakeFromNib() {
  windowMain_ = std::make_unique<FenloMainWindow>();
  // The first file icon loads the icon theme and the type database; made
  // here, that cost is part of start-up rather than a pause of the window in
  // the middle of the first import.
  QFileIconProvider().icon(QFileIconProvider::Folder);
  ensureThumbnailFolderExists();
  setDelegates();
  createTempDirectory();
  loadItemViewForIndex(userDefaults_->integerForKey(FenloPreferences::kItemViewIndex));
  registerTablesForDragAndDrop();

  // The update window and the companion launcher; the automatic check runs
  // on its own thread.
  updateApplication_ = std::make_unique<Fenlo>(*userDefaults_);
  BRNSoftwareUpdateWindowController::Options updateOptions;
  updateOptions.responder = options_.alertChoice;
  updateController_ = std::make_unique<BRNSoftwareUpdateWindowController>(*updateApplication_, *userDefaults_, updateOptions);
  BRNApplicationLauncherController::Options launcherOptions;
  launcherOptions.responder = options_.alertChoice;
  appLaunchController_ = std::make_unique<BRNApplicationLauncherController>(*userDefaults_, launcherOptions);
  connect(windowMain_->ui().actionLaunchMirefold, &QAction::triggered, this, &FenloController::launchMirefold);
  connect(windowMain_->ui().actionLaunchCaddowPro, &QAction::triggered, this, &FenloController::launchCaddowPro);
  connectPlaybackMenu();
  setUpPreferences();
  setUpMovieController();
  updateController_->runAutoCheckForUpdates();
}

void FenloController::createTempDirectory() { posters_->createTempDirectory(); }

QString FenloController::tempDirectory() const { return posters_->tempDirectory(); }

void FenloController::entertainWhileSaving() {
  if (windowMain_) windowMain_->showSavePanel();
}

void FenloController::saveDefaults() { library_->markSaved(); }

bool FenloController::defaultsSaved() const { return library_->saved(); }

void FenloController::stopBackgroundThreads() {
  // Imports first: a stopping import may still save, and its flush must be
  // waited for too. The clip facts readers stop with them.
  if (clipFacts_ != nullptr) clipFacts_->stop();
  const auto pump = [] {
    if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  };
  imports_->stop(pump);
  // A copy cancelled here still saves its outcome before the last flush.
  offloads_->stop(pump);
  cardChecks_->stop(pump);
  library_->waitForFlushes(pump);
}

bool FenloController::isStopping() const { return imports_->isStopping(); }

int FenloController::activeBackgroundThreads() const {
  return imports_->activeThreads() + offloads_->activeThreads() + library_->activeFlushes();
}

void FenloController::startDetached(std::function<void()> body) { imports_->runInBackground(std::move(body)); }

// Alerts come from import threads too.
void FenloController::alert(const QString& title, const QString& message) {
  // Alerts come from import threads too: show them on the main thread
  // without making the thread wait for the user.
  QMetaObject::invokeMethod(
      this,
      [this, title, message] {
        if (options_.alert) {
          options_.alert(title, message);
          return;
        }
        auto* box = new QMessageBox(QMessageBox::Warning, title, message, QMessageBox::Ok, windowMain_.get());
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::ApplicationModal);
        box->open();
      },
      Qt::QueuedConnection);
}

void FenloController::showAbout() {
  if (!windowAbout_) windowAbout_ = std::make_unique<BRNAboutWindow>(QStringLiteral("Fenlo"), QStringLiteral(FENLO_VERSION), windowMain_.get());
  windowAbout_->show();
  windowAbout_->raise();
}

// "Check for Updates..." asks the version server now, off the main thread.
void FenloController::checkForUpdates() {
  if (updateController_) updateController_->manuallyRequestACheckForUpdates();
}

void FenloController::launchMirefold() {
  if (!appLaunchController_) return;
  appLaunchController_->configureForApplication(1);
  appLaunchController_->loadPanelForApplication();
}

void FenloController::launchCaddowPro() {
  if (!appLaunchController_) return;
  appLaunchController_->configureForApplication(0);
  appLaunchController_->loadPanelForApplication();
}
