#include "app/FenloAppDelegate.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include "app/CompanionPathRule.h"
#include "app/FenloController.h"
#include "app/FenloMainWindow.h"
#include "base/Diagnostics.h"
#include "platform/BusCaller.h"

const QString FenloAppDelegate::kServiceName = QStringLiteral("com.brenlow.FenloServer");
const QString FenloAppDelegate::kInterfaceName = QStringLiteral("com.brenlow.FenloCaddowProtocol");

namespace {

// The one method companions call; removeDirectoriesFromViewList is left out
// on purpose so that the bus answers it with its unknown-method error.
class FenloCaddowAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "com.brenlow.FenloCaddowProtocol")

 public:
  explicit FenloCaddowAdaptor(FenloAppDelegate* delegate) : QDBusAbstractAdaptor(delegate), delegate_(delegate) {}

 public Q_SLOTS:
  // Only this user's own processes may add folders, and only plain card
  // folders: the others are refused one by one while the rest still import.
  void addDirectoriesToViewList(const QStringList& paths, const QDBusMessage& message) {
    if (!BusCaller::admitSameUser(message, QStringLiteral("addDirectoriesToViewList"),
                                  QStringLiteral("only this user's programs may add folders")))
      return;
    const QString home = qEnvironmentVariable("HOME");
    QStringList admitted;
    QStringList malformed;
    for (const QString& path : paths) {
      switch (CompanionPathRule::check(path, home)) {
        case CompanionPathRule::Verdict::Import:
          admitted.append(path);
          break;
        case CompanionPathRule::Verdict::Malformed:
          malformed.append(QLatin1Char('"') + path + QLatin1Char('"'));
          break;
        case CompanionPathRule::Verdict::Special:
          Diagnostics::log(QStringLiteral("refused addDirectoriesToViewList of %1: not an ordinary file system").arg(path));
          break;
        case CompanionPathRule::Verdict::TooWide:
          Diagnostics::log(
              QStringLiteral("refused addDirectoriesToViewList of %1: a whole disk or home folder").arg(path));
          break;
      }
    }
    delegate_->addDirectoriesToViewList(admitted);
    if (malformed.isEmpty()) return;
    message.setDelayedReply(true);
    QDBusConnection::sessionBus().send(message.createErrorReply(
        QDBusError::InvalidArgs, QStringLiteral("paths must be absolute: %1").arg(malformed.join(QStringLiteral(", ")))));
  }

 private:
  FenloAppDelegate* delegate_;
};

}  // namespace

FenloAppDelegate::FenloAppDelegate(FenloController* controller, QObject* parent)
    : QObject(parent), playerController_(controller) {
  if (FenloMainWindow* main = window())
    connect(main, &FenloMainWindow::windowWillClose, this, &FenloAppDelegate::windowWillClose);
}

FenloAppDelegate::~FenloAppDelegate() {
  if (vended_) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(QStringLiteral("/"));
    bus.unregisterService(kServiceName);
  }
}

FenloMainWindow* FenloAppDelegate::window() const { return playerController_ ? playerController_->windowMain() : nullptr; }

void FenloAppDelegate::applicationDidFinishLaunching() {
  vendAsDistributedObject();
  playerController_->loadDefaults();
  playerController_->registerTablesForDragAndDrop();
  playerController_->removeTemporaryItemsFromTempFolder();
}

void FenloAppDelegate::applicationWillTerminate() {
  playerController_->entertainWhileSaving();
  playerController_->saveDefaults();
  playerController_->killCommunication();
  playerController_->stopBackgroundThreads();
}

bool FenloAppDelegate::vendAsDistributedObject() {
  try {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    QDBusConnectionInterface* names = bus.interface();
    // Another running instance owns the name: offer nothing, say nothing.
    if (names != nullptr && names->isServiceRegistered(kServiceName).value()) return false;
    if (findChild<QDBusAbstractAdaptor*>() == nullptr) new FenloCaddowAdaptor(this);
    if (!bus.registerObject(QStringLiteral("/"), this, QDBusConnection::ExportAdaptors)) return false;
    if (!bus.registerService(kServiceName)) {
      bus.unregisterObject(QStringLiteral("/"));
      return false;
    }
    vended_ = true;
    Diagnostics::log(QStringLiteral("Vended"));
  } catch (...) {
  }
  return vended_;
}

void FenloAppDelegate::addDirectoriesToViewList(const QStringList& paths) {
  // Each path is imported on its own thread with the stability test; the
  // companion learns nothing of the outcome.
  for (const QString& path : paths) playerController_->startCompanionImport(path);
}

void FenloAppDelegate::windowWillClose() {
  if (QCoreApplication* app = QCoreApplication::instance()) app->quit();
}

#include "FenloAppDelegate.moc"
