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
// "com.brenlow.FenloCaddowProtocol" with the one method
// addDirectoriesToViewList(as). Any other method gets the bus's
// unknown-method error.
class FenloAppDelegate : public QObject {
  Q_OBJECT

 public:
  static const QString kServiceName;    // "com.brenlow.FenloServer"
  static const QString kInterfaceName;  // "com.brenlow.FenloCaddowProtocol"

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
