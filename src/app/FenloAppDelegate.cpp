#include "app/FenloAppDelegate.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QThread>

#include "app/CompanionPathRule.h"
#include "app/FenloController.h"
#include "app/FenloMainWindow.h"
#include "base/Diagnostics.h"
#include "platform/BusCaller.h"

const QString FenloAppDelegate::kServiceName = QStringLiteral("com.brenlow.FenloServer");
const QString FenloAppDelegate::kInterfaceName = QStringLiteral("com.brenlow.FenloCaddowProtocol");

namespace {

// The paths an error names: the first few, then how many more, so that a
// call of thousands of bad paths gets an answer of a readable size.
class RefusedList {
 public:
  void add(const QString& quoted) {
    if (shown_.size() < kShown) shown_.append(quoted);
    ++count_;
  }
  bool isEmpty() const { return count_ == 0; }
  QString text() const {
    QString joined = shown_.join(QStringLiteral(", "));
    if (count_ > shown_.size()) joined += QStringLiteral(" and %1 more").arg(count_ - shown_.size());
    return joined;
  }

 private:
  static constexpr qsizetype kShown = 10;
  QStringList shown_;
  qsizetype count_ = 0;
};

constexpr int kLoggedRefusals = 20;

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
  // Paths that are not absolute, or that name something other than a folder,
  // make the call fail with InvalidArgs naming them; paths on kernel file
  // systems and folders as wide as a home or the whole disk are logged.
  // The answer comes at once: the imports wait in a queue of their own.
  void addDirectoriesToViewList(const QStringList& paths, const QDBusMessage& message) {
    admit(paths, message, QStringLiteral("addDirectoriesToViewList"), false);
  }

  // A second start of Fenlo hands over the paths it was given, which it
  // imports as a drop would: folders and plain clip files. FIFOs, devices
  // and the rest are refused as for addDirectoriesToViewList.
  void openPaths(const QStringList& paths, const QDBusMessage& message) {
    admit(paths, message, QStringLiteral("openPaths"), true);
  }

 private:
  void admit(const QStringList& paths, const QDBusMessage& message, const QString& method, bool plainFiles) {
    if (!BusCaller::admitSameUser(message, method, QStringLiteral("only this user's programs may add folders")))
      return;
    const CompanionPathRule rule(qEnvironmentVariable("HOME"));
    QStringList admitted;
    RefusedList malformed;
    RefusedList notFolders;
    int logged = 0;
    auto logRefusal = [&logged, &method](const QString& path, const QString& why) {
      // A long call of refused paths is summed up rather than logged line by line.
      if (++logged <= kLoggedRefusals)
        Diagnostics::log(QStringLiteral("refused %1 of %2: %3").arg(method, path, why));
    };
    for (const QString& path : paths) {
      const CompanionPathRule::Checked checked = rule.check(path);
      switch (checked.verdict) {
        case CompanionPathRule::Verdict::Import:
          admitted.append(checked.path);
          break;
        case CompanionPathRule::Verdict::Malformed:
          malformed.add(QLatin1Char('"') + path + QLatin1Char('"'));
          break;
        case CompanionPathRule::Verdict::NotFolder:
          if (plainFiles && checked.kind == CompanionPathRule::kPlainFile) {
            admitted.append(checked.path);
            break;
          }
          notFolders.add(QLatin1Char('"') + path + QStringLiteral("\" (") + checked.kind + QLatin1Char(')'));
          break;
        case CompanionPathRule::Verdict::Special:
          logRefusal(path, QStringLiteral("not an ordinary file system"));
          break;
        case CompanionPathRule::Verdict::TooWide:
          logRefusal(path, QStringLiteral("a whole disk or home folder"));
          break;
      }
    }
    if (logged > kLoggedRefusals)
      Diagnostics::log(QStringLiteral("refused %1 more paths of %2").arg(logged - kLoggedRefusals).arg(method));
    delegate_->addDirectoriesToViewList(admitted);
    QStringList problems;
    if (!malformed.isEmpty()) problems.append(QStringLiteral("paths must be absolute: %1").arg(malformed.text()));
    if (!notFolders.isEmpty())
      problems.append((plainFiles ? QStringLiteral("only folders and files are taken: %1")
                                  : QStringLiteral("only folders are taken: %1"))
                          .arg(notFolders.text()));
    if (problems.isEmpty()) return;
    message.setDelayedReply(true);
    QDBusConnection::sessionBus().send(message.createErrorReply(QDBusError::InvalidArgs, problems.join(QStringLiteral("; "))));
  }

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
  playerController_->focusGroupList();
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
    // The name may already be this process's own, claimed at start-up.
    const bool ours = names != nullptr && names->serviceOwner(kServiceName).value() == bus.baseService();
    if (!ours && names != nullptr && names->isServiceRegistered(kServiceName).value()) return false;
    if (findChild<QDBusAbstractAdaptor*>() == nullptr) new FenloCaddowAdaptor(this);
    if (!bus.registerObject(QStringLiteral("/"), this, QDBusConnection::ExportAdaptors)) return false;
    if (!ours && !bus.registerService(kServiceName)) {
      bus.unregisterObject(QStringLiteral("/"));
      return false;
    }
    vended_ = true;
    Diagnostics::log(QStringLiteral("Vended"));
  } catch (...) {
  }
  return vended_;
}

FenloAppDelegate::Launch FenloAppDelegate::claimOrHandOff(const QStringList& paths, QString* error) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  QDBusConnectionInterface* names = bus.isConnected() ? bus.interface() : nullptr;
  if (names == nullptr) return Launch::First;
  // The owner may be between claiming the name and offering its object, or
  // quitting: both settle within this time.
  constexpr int kSettleMs = 20000;
  constexpr int kCallTimeoutMs = 30000;
  QElapsedTimer clock;
  clock.start();
  for (;;) {
    // Claiming is one atomic step on the bus, so two starts at once never
    // both become the first.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> claim = names->registerService(
        kServiceName, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (!claim.isValid() || claim.value() == QDBusConnectionInterface::ServiceRegistered) return Launch::First;
    // Paths go only to this user's own programs; a name held by anyone else
    // leaves this process running on its own, without the service.
    if (!BusCaller::ownerIsSameUser(kServiceName)) {
      Diagnostics::log(QStringLiteral("%1 is owned by another user's program; running without it").arg(kServiceName));
      return Launch::First;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kServiceName, QStringLiteral("/"), kInterfaceName,
                                                       QStringLiteral("openPaths"));
    call << paths;
    const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage) return Launch::HandedOff;
    const QString name = reply.errorName();
    const bool settling = name == QDBusError::errorString(QDBusError::ServiceUnknown) ||
                          name == QDBusError::errorString(QDBusError::UnknownObject) ||
                          name == QDBusError::errorString(QDBusError::UnknownInterface) ||
                          name == QDBusError::errorString(QDBusError::UnknownMethod);
    if (!settling || clock.elapsed() > kSettleMs) {
      if (error != nullptr) *error = reply.errorMessage().isEmpty() ? name : reply.errorMessage();
      return Launch::Failed;
    }
    QThread::msleep(100);
  }
}

void FenloAppDelegate::addDirectoriesToViewList(const QStringList& paths) {
  // Each path is imported with the stability test by the controller's
  // bounded companion queue; the companion learns nothing of the outcome.
  if (!paths.isEmpty()) playerController_->queueCompanionImports(paths);
}

void FenloAppDelegate::windowWillClose() {
  if (QCoreApplication* app = QCoreApplication::instance()) app->quit();
}

#include "FenloAppDelegate.moc"
