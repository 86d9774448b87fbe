#include "ui/FenloPreferencesController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QWidget>

#include "base/UserDefaults.h"
#include "ui_FenloPreferences.h"

namespace {
const char* const kKeyProperty = "settingsKey";
const char* const kOtherValueIndex = "otherValueIndex";
const char* const kAbsolutePath = "absolutePath";

QList<QWidget*> boundControls(QWidget* window) {
  QList<QWidget*> controls;
  for (QWidget* child : window->findChildren<QWidget*>()) {
    if (!child->property(kKeyProperty).toString().isEmpty()) controls.append(child);
  }
  return controls;
}

// The combo item that shows a stored value.
int comboIndexForValue(const QComboBox* combo, qint64 value) {
  if (value >= 0 && value < combo->count()) return static_cast<int>(value);
  const QVariant other = combo->property(kOtherValueIndex);
  return other.isValid() ? other.toInt() : 0;
}
}  // namespace

FenloPreferencesController::FenloPreferencesController(const QString& windowNibName, UserDefaults* store,
                                                       QObject* parent)
    : QObject(parent),
      store_(store != nullptr ? *store : UserDefaults::standardUserDefaults()),
      window_(std::make_unique<QWidget>(nullptr, Qt::Window)),
      ui_(std::make_unique<Ui::FenloPreferences>()) {
  Q_UNUSED(windowNibName);  // one description: FenloPreferences
  ui_->setupUi(window_.get());
  for (QWidget* control : boundControls(window_.get())) {
    const QString key = control->property(kKeyProperty).toString();
    if (auto* check = qobject_cast<QCheckBox*>(control)) {
      connect(check, &QCheckBox::toggled, this, [this, key](bool on) { this->store(key, on); });
    } else if (auto* spin = qobject_cast<QSpinBox*>(control)) {
      connect(spin, &QSpinBox::valueChanged, this, [this, key](int value) { this->store(key, value); });
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
      connect(combo, &QComboBox::activated, this, [this, key](int index) { this->store(key, index); });
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
      connect(edit, &QLineEdit::editingFinished, this, [this, key, edit] {
        const QString text = edit->text().trimmed();
        if (text == store_.stringForKey(key)) return;
        if (edit->property(kAbsolutePath).toBool()) {
          // A folder named relative to whatever the working folder is would
          // move with it: only an absolute path is taken; none means the default.
          if (text.isEmpty()) {
            store_.removeObjectForKey(key);
            store_.synchronize();
            edit->setText(store_.stringForKey(key));
            Q_EMIT settingChanged(key);
            return;
          }
          if (!QDir::isAbsolutePath(text)) {
            edit->setText(store_.stringForKey(key));
            return;
          }
          const QString clean = QDir::cleanPath(text);
          edit->setText(clean);
          if (clean != store_.stringForKey(key)) this->store(key, clean);
          return;
        }
        this->store(key, text);
      });
    }
  }
  reloadValues();
}

FenloPreferencesController::~FenloPreferencesController() = default;

void FenloPreferencesController::store(const QString& key, const QVariant& value) {
  store_.setObject(value, key);
  store_.synchronize();
  Q_EMIT settingChanged(key);
}

void FenloPreferencesController::reloadValues() {
  for (QWidget* control : boundControls(window_.get())) {
    const QString key = control->property(kKeyProperty).toString();
    const QSignalBlocker block(control);
    if (auto* check = qobject_cast<QCheckBox*>(control)) {
      check->setChecked(store_.boolForKey(key));
    } else if (auto* spin = qobject_cast<QSpinBox*>(control)) {
      spin->setValue(static_cast<int>(store_.integerForKey(key)));
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
      combo->setCurrentIndex(comboIndexForValue(combo, store_.integerForKey(key)));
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

void FenloPreferencesController::toggleWindow() {
  if (window_->isVisible()) {
    window_->hide();
    return;
  }
  reloadValues();
  window_->show();
  window_->raise();
  window_->activateWindow();
}
