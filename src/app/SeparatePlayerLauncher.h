#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class ComBrenlowFenloCommunicationProtocolInterface;
class QDBusPendingCall;
class QDBusServiceWatcher;
class QProcess;
class QTimer;

// Starts the separate player fenlo-player on demand and watches it, without
// blocking the main thread: each attempt launches the executable under the
// next registered name, watches the bus for that name and admits it only
// when its owner is the process just started; an attempt that does not
// register in time is killed and reaped. After `attempts` failures it gives
// up (gaveUp). A player whose name leaves the bus, whose process ends or that
// does not answer a call in time is forgotten (lost).
class SeparatePlayerLauncher : public QObject {
  Q_OBJECT

 public:
  struct Options {
    QString executable;      // fenlo-player
    QString namePrefix;      // "Fenlo Player"
    int attempts = 5;
    int launchWaitMs = 2000;  // per attempt
    int callTimeoutMs = 1000;  // any call that waits for an answer
  };

  explicit SeparatePlayerLauncher(Options options, QObject* parent = nullptr);
  ~SeparatePlayerLauncher() override;

  // Starts a launch unless one runs or a player answers.
  void start();
  // Stops a launch under way (the process started for it is killed).
  void cancel();
  bool isLaunching() const { return launching_; }
  int launchCounter() const { return launchCounter_; }
  bool isConnected() const { return proxy_ != nullptr && !busName_.isEmpty(); }
  // The player's bus name while connected, the name being tried while launching.
  QString busName() const { return busName_; }
  qint64 processId() const;
  ComBrenlowFenloCommunicationProtocolInterface* proxy() const { return proxy_.get(); }

  // Watches a call to the player: no answer in time, or a peer gone, makes
  // the player forgotten and stopped.
  void watchCall(const QDBusPendingCall& call);
  // Whether a call's error means the player is gone.
  static bool errorMeansGone(int errorType);
  void forget(const QString& why, bool stopProcess);

 Q_SIGNALS:
  void registered(const QString& busName);
  void gaveUp();
  void lost();
  void firstFrameShown(const QString& path);

 private:
  void startAttempt();
  void attemptFailed(const QString& why);
  void playerRegistered();
  void endAttempt(bool keepProcess);

  Options options_;
  std::unique_ptr<ComBrenlowFenloCommunicationProtocolInterface> proxy_;
  QString busName_;
  QPointer<QProcess> process_;
  QDBusServiceWatcher* nameWatch_ = nullptr;
  QTimer* attemptTimer_ = nullptr;
  bool launching_ = false;
  int attempts_ = 0;
  int launchCounter_ = 0;
};
