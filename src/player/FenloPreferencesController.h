#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QWidget;
class UserDefaults;
namespace Ui {
class FenloPreferences;
}

// The preferences window from the window description "FenloPreferences".
// Its controls are bound to settings in the description itself: each control
// names its setting in the property "settingsKey"; the controller shows the
// stored (or registered) value and stores every change at once.
class FenloPreferencesController : public QObject {
  Q_OBJECT

 public:
  explicit FenloPreferencesController(const QString& windowNibName = QStringLiteral("FenloPreferences"),
                                      UserDefaults* store = nullptr, QObject* parent = nullptr);
  ~FenloPreferencesController() override;

  QWidget* window() const { return window_.get(); }
  // Shows the values stored now (after a change made elsewhere).
  void reloadValues();
  // The settings keys the window's controls are bound to, in window order.
  QStringList boundKeys() const;

 private:
  UserDefaults& store_;
  std::unique_ptr<QWidget> window_;
  std::unique_ptr<Ui::FenloPreferences> ui_;
};
