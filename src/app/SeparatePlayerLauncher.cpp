#include "app/SeparatePlayerLauncher.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

#include <unistd.h>

#include "base/Diagnostics.h"
#include "player/PlayerBusName.h"
#include "fenlocommunicationprotocol_interface.h"

SeparatePlayerLauncher::SeparatePlayerLauncher(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {}

SeparatePlayerLauncher::~SeparatePlayerLauncher() {
  endAttempt(false);
  if (process_) {
    // A player left running ends with this process's bus connection; one
    // still starting is stopped here.
    process_->disconnect(this);
    process_->kill();
    process_->waitForFinished(1000);
    delete process_.data();
  }
}

qint64 SeparatePlayerLauncher::processId() const { return isConnected() && process_ ? process_->processId() : 0; }

bool SeparatePlayerLauncher::errorMeansGone(int errorType) {
  switch (errorType) {
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
    case QDBusError::Disconnected:
    case QDBusError::ServiceUnknown:
      return true;
    default:
      return false;
  }
}

void SeparatePlayerLauncher::start() {
  if (launching_ || isConnected()) return;
  launching_ = true;
  attempts_ = 0;
  startAttempt();
}

void SeparatePlayerLauncher::cancel() {
  if (!launching_) return;
  launching_ = false;
  endAttempt(false);
  busName_.clear();
}

void SeparatePlayerLauncher::startAttempt() {
  if (attempts_ >= options_.attempts) {
    launching_ = false;
    Diagnostics::log(QStringLiteral("The player could not be started after %1 attempts").arg(options_.attempts));
    Q_EMIT gaveUp();
    return;
  }
  ++attempts_;
  QDBusConnection bus = QDBusConnection::sessionBus();
  const QString registeredName = QStringLiteral("%1%2").arg(options_.namePrefix).arg(launchCounter_++);
  if (!bus.isConnected()) {
    attemptFailed(QStringLiteral("no session bus"));
    return;
  }
  busName_ = PlayerBusName::busNameForPlayer(registeredName, ::getpid());
  // Watch first, so that a name taken right after the start is not missed.
  nameWatch_ = new QDBusServiceWatcher(busName_, bus, QDBusServiceWatcher::WatchForRegistration, this);
  connect(nameWatch_, &QDBusServiceWatcher::serviceRegistered, this, &SeparatePlayerLauncher::playerRegistered);
  attemptTimer_ = new QTimer(this);
  attemptTimer_->setSingleShot(true);
  connect(attemptTimer_, &QTimer::timeout, this, [this] { attemptFailed(QStringLiteral("not registered in time")); });

  QProcess* process = new QProcess(this);
  process_ = process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QString::fromLatin1(PlayerBusName::kControllerVariable), bus.baseService());
  process->setProcessEnvironment(environment);
  process->setProcessChannelMode(QProcess::ForwardedChannels);
  process->setInputChannelMode(QProcess::ForwardedInputChannel);
  connect(process, &QProcess::finished, this, [this, process] {
    process->deleteLater();
    if (process != process_) return;
    if (launching_)
      attemptFailed(QStringLiteral("ended before it registered"));
    else
      forget(QStringLiteral("the player process ended"), false);
  });
  connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart && process == process_ && launching_)
      attemptFailed(QStringLiteral("cannot start %1").arg(options_.executable));
  });
  Diagnostics::log(QStringLiteral("Starting the player %1 as %2").arg(registeredName, busName_));
  attemptTimer_->start(options_.launchWaitMs);
  process->start(options_.executable, {registeredName});
}

void SeparatePlayerLauncher::endAttempt(bool keepProcess) {
  delete nameWatch_;
  nameWatch_ = nullptr;
  delete attemptTimer_;
  attemptTimer_ = nullptr;
  if (!keepProcess && process_) {
    QProcess* process = process_;
    process_ = nullptr;
    // Stopped by its process id and reaped; the finished handler deletes it.
    process->disconnect(this);
    if (process->state() != QProcess::NotRunning) {
      process->kill();
      process->waitForFinished(1000);
    }
    process->deleteLater();
  }
}

void SeparatePlayerLauncher::attemptFailed(const QString& why) {
  if (!launching_) return;
  Diagnostics::log(QStringLiteral("Player %1 not started: %2").arg(busName_, why));
  endAttempt(false);
  busName_.clear();
  // The next attempt runs from the event loop, never inside a handler of this one.
  QTimer::singleShot(0, this, [this] {
    if (launching_) startAttempt();
  });
}

void SeparatePlayerLauncher::playerRegistered() {
  if (!launching_ || !process_) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  // The name must belong to the process just started, not to whoever took it.
  const QDBusReply<uint> owner = bus.interface()->servicePid(busName_);
  if (!owner.isValid() || qint64(owner.value()) != process_->processId()) {
    attemptFailed(QStringLiteral("the name belongs to process %1").arg(owner.isValid() ? owner.value() : 0));
    return;
  }
  endAttempt(true);
  launching_ = false;
  proxy_ = std::make_unique<ComBrenlowFenloCommunicationProtocolInterface>(busName_, QStringLiteral("/"), bus);
  proxy_->setTimeout(options_.callTimeoutMs);
  connect(proxy_.get(), &ComBrenlowFenloCommunicationProtocolInterface::firstFrameShown, this,
          [this](const QString& path, int) { Q_EMIT firstFrameShown(path); });
  nameWatch_ = new QDBusServiceWatcher(busName_, bus, QDBusServiceWatcher::WatchForUnregistration, this);
  connect(nameWatch_, &QDBusServiceWatcher::serviceUnregistered, this,
          [this] { forget(QStringLiteral("its name left the bus"), false); });
  Diagnostics::log(QStringLiteral("Player %1 started").arg(busName_));
  Q_EMIT registered(busName_);
}

void SeparatePlayerLauncher::forget(const QString& why, bool stopProcess) {
  if (!proxy_) return;
  Diagnostics::log(QStringLiteral("Player %1 forgotten: %2").arg(busName_, why));
  proxy_.reset();
  delete nameWatch_;
  nameWatch_ = nullptr;
  busName_.clear();
  if (process_) {
    QProcess* process = process_;
    process_ = nullptr;
    process->disconnect(this);
    // A player that stopped answering is stopped; one that left or was told
    // to stop ends by itself and is reaped when it does.
    if (stopProcess && process->state() != QProcess::NotRunning) process->kill();
    if (process->state() == QProcess::NotRunning)
      process->deleteLater();
    else
      connect(process, &QProcess::finished, process, &QObject::deleteLater);
  }
  Q_EMIT lost();
}

void SeparatePlayerLauncher::watchCall(const QDBusPendingCall& call) {
  auto* watcher = new QDBusPendingCallWatcher(call, this);
  const QString name = busName_;
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, name] {
    watcher->deleteLater();
    if (watcher->isError() && errorMeansGone(watcher->error().type()) && name == busName_)
      forget(QStringLiteral("no answer: %1").arg(watcher->error().message()), true);
  });
}
