// Start-up, folders, shut-down and the general menu actions.
#include "app/FenloController.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressDialog>

#include <cerrno>
#include <thread>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "app/FenloMainWindow.h"
#include "app/FenloPreferences.h"
#include "app/PathText.h"
#include "base/Diagnostics.h"
#include "base/UserDefaults.h"
#include "ui_FenloMainWindow.h"
#include "update/Fenlo.h"
#include "updateui/BRNAboutWindow.h"
#include "updateui/BRNApplicationLauncherController.h"
#include "updateui/BRNSoftwareUpdateWindowController.h"

const QString FenloController::videoPlayerTitle = QStringLiteral("Fenlo Player");

namespace {

// The settings are registered once per store, before any controller uses it.
void registerDefaultsOnce(UserDefaults& store) {
  static QMutex mutex;
  static QList<UserDefaults*> registered;
  QMutexLocker locker(&mutex);
  if (registered.contains(&store)) return;
  FenloPreferences::registerDefaultFenloPreferences(store);
  registered.append(&store);
}

// A folder that only this user can enter. "name" is used when it is free or
// already a private folder of ours; when it is a link, not a folder, or owned
// by someone else, a fresh private folder beside it is made instead, so that
// nobody can plant files or links in the folder we clean at start.
QString makePrivateFolder(const QString& root, const QString& name) {
  QDir().mkpath(root);
  const QString path = PathText::join(root, name);
  const QByteArray native = QFile::encodeName(path);
  for (int attempt = 0; attempt < 2; ++attempt) {
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0) {
      if (::mkdir(native.constData(), 0700) == 0) return path;
      if (errno == EEXIST) continue;  // made meanwhile: look again
      Diagnostics::log(QStringLiteral("cannot create the temporary folder %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
      return path;
    }
    if (S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()) {
      if ((info.st_mode & 077) != 0) ::chmod(native.constData(), 0700);
      return path;
    }
    break;
  }
  QByteArray pattern = native + "-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    Diagnostics::log(QStringLiteral("temporary folder %1 is not private and no fresh one can be made").arg(path));
    return QString();
  }
  const QString fresh = QFile::decodeName(pattern);
  Diagnostics::log(QStringLiteral("temporary folder %1 is a link or not this user's; using %2").arg(path, fresh));
  return fresh;
}

}  // namespace

FenloController::FenloController(Options options, QObject* parent) : QObject(parent), options_(std::move(options)) {
  userDefaults_ = options_.userDefaults ? options_.userDefaults : &UserDefaults::standardUserDefaults();
  registerDefaultsOnce(*userDefaults_);
  if (options_.bundlePath.isEmpty()) options_.bundlePath = QCoreApplication::applicationDirPath();
  if (options_.temporaryRoot.isEmpty()) options_.temporaryRoot = QDir::tempPath();
  // The separate player is the executable beside this one.
  pathToPlayerExecutable_ = QStringLiteral("%1/fenlo-player").arg(options_.bundlePath);
  pathToPlayerApp_ = options_.bundlePath;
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
  updateController_->runAutoCheckForUpdates();
}

void FenloController::createTempDirectory() {
  const QString user = PathText::lastPathComponent(QDir::homePath());
  tempDirectory_ = makePrivateFolder(options_.temporaryRoot, QStringLiteral("Fenlo-%1").arg(user));
  const QString thumbnails = thumbnailsFolder();
  if (!thumbnails.isEmpty() && !QFileInfo::exists(thumbnails)) QDir().mkpath(thumbnails);
}

QString FenloController::tempDirectory() const { return tempDirectory_; }

void FenloController::entertainWhileSaving() {
  if (windowMain_) windowMain_->showSavePanel();
}

void FenloController::saveDefaults() { defaultsSaved_.store(true); }

void FenloController::stopBackgroundThreads() {
  stop_.stop();
  threads_.waitUntilIdle([] {
    if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  });
}

int FenloController::workerCount() const {
  return options_.posterThreads > 0 ? options_.posterThreads : int(std::max(1U, std::thread::hardware_concurrency()));
}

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
