#pragma once

#include <QObject>
#include <QStringList>

#include <memory>

class FenloController;
class FenloMainWindow;

// Receives the application's events, offers the companion service on the
// session bus and hands everything else to the controller.
//
// The service: bus name "com.brenlow.FenloServer", object "/", interface
// "com.brenlow.FenloCaddowProtocol" with the companions' method
// addDirectoriesToViewList(as) (folders only) and openPaths(as), by which a
// second start hands over its paths as a drop (folders and plain files).
// Any other method gets the bus's unknown-method error.
class FenloAppDelegate : public QObject {
  Q_OBJECT

 public:
  static const QString kServiceName;    // "com.brenlow.FenloServer"
  static const QString kInterfaceName;  // "com.brenlow.FenloCaddowProtocol"

  // What start-up found on the session bus.
  enum class Launch {
    First,      // this process owns the service's name now (or runs without a bus)
    HandedOff,  // a running instance took the paths: this one has nothing to do
    Failed,     // a running instance refused them or did not answer (reason in `error`)
  };
  // One Fenlo per user session: claims the service's name for this process
  // before anything else starts, or hands `paths` to the instance that owns it.
  static Launch claimOrHandOff(const QStringList& paths, QString* error);

  explicit FenloAppDelegate(FenloController* controller, QObject* parent = nullptr);
  ~FenloAppDelegate() override;

  FenloMainWindow* window() const;
  FenloController* playerController() const { return playerController_; }

  void applicationDidFinishLaunching();
  bool applicationShouldTerminate() const { return true; }
  void applicationWillTerminate();
  // Publishes this object as the companion service unless another instance
  // already owns the name; true when this instance now offers it.
  bool vendAsDistributedObject();
  bool isVended() const { return vended_; }

 public Q_SLOTS:
  void addDirectoriesToViewList(const QStringList& paths);
  void windowWillClose();

 private:
  FenloController* playerController_;
  bool vended_ = false;
};
