#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QWidget;
class UserDefaults;
namespace Ui {
class FenloPreferences;
}

// The preferences window from the window description "FenloPreferences".
// Its controls are bound to settings in the description itself: each control
// names its setting in the property "settingsKey"; the controller shows the
// stored (or registered) value and stores every change at once, then says
// which setting changed so that its users apply it.
//
// Check boxes store booleans, spin boxes integers, line edits texts, and a
// combo box the index of its chosen item (the property "otherValueIndex"
// names the item shown for a stored value outside its items). A line edit
// with "absolutePath" set takes only an absolute path; an empty one goes
// back to the registered default.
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
  // Hides the window when it is visible, else shows the stored values and
  // brings it to the front.
  void toggleWindow();

 Q_SIGNALS:
  // A control stored a new value under key.
  void settingChanged(const QString& key);

 private:
  void store(const QString& key, const QVariant& value);

  UserDefaults& store_;
  std::unique_ptr<QWidget> window_;
  std::unique_ptr<Ui::FenloPreferences> ui_;
};
