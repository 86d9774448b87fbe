#include "player/FenloPreferencesController.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QWidget>

#include "base/UserDefaults.h"
#include "ui_FenloPreferences.h"

namespace {
const char* const kKeyProperty = "settingsKey";

QList<QWidget*> boundControls(QWidget* window) {
  QList<QWidget*> controls;
  for (QWidget* child : window->findChildren<QWidget*>()) {
    if (!child->property(kKeyProperty).toString().isEmpty()) controls.append(child);
  }
  return controls;
}
}  // namespace

FenloPreferencesController::FenloPreferencesController(const QString& windowNibName, UserDefaults* store,
                                                       QObject* parent)
    : QObject(parent),
      store_(store != nullptr ? *store : UserDefaults::standardUserDefaults()),
      window_(std::make_unique<QWidget>()),
      ui_(std::make_unique<Ui::FenloPreferences>()) {
  Q_UNUSED(windowNibName);  // one description: FenloPreferences
  ui_->setupUi(window_.get());
  for (QWidget* control : boundControls(window_.get())) {
    const QString key = control->property(kKeyProperty).toString();
    auto store = [this, key](const QVariant& value) {
      store_.setObject(value, key);
      store_.synchronize();
    };
    if (auto* check = qobject_cast<QCheckBox*>(control)) {
      connect(check, &QCheckBox::toggled, this, [store](bool on) { store(on); });
    } else if (auto* spin = qobject_cast<QSpinBox*>(control)) {
      connect(spin, &QSpinBox::valueChanged, this, [store](int value) { store(value); });
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
      connect(edit, &QLineEdit::editingFinished, this, [store, edit] { store(edit->text()); });
    }
  }
  reloadValues();
}

FenloPreferencesController::~FenloPreferencesController() = default;

void FenloPreferencesController::reloadValues() {
  for (QWidget* control : boundControls(window_.get())) {
    const QString key = control->property(kKeyProperty).toString();
    const QSignalBlocker block(control);
    if (auto* check = qobject_cast<QCheckBox*>(control)) {
      check->setChecked(store_.boolForKey(key));
    } else if (auto* spin = qobject_cast<QSpinBox*>(control)) {
      spin->setValue(static_cast<int>(store_.integerForKey(key)));
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
      edit->setText(store_.stringForKey(key));
    }
  }
}

QStringList FenloPreferencesController::boundKeys() const {
  QStringList keys;
  for (QWidget* control : boundControls(window_.get())) keys.append(control->property(kKeyProperty).toString());
  return keys;
}
