#include "ui/GUIUtilities.h"

#include <QWidget>

#include <exception>

#include "base/Diagnostics.h"

namespace {

// Widgets that take input, the counterparts of the toolkit's controls.
// Plain containers (QWidget, QFrame, QGroupBox, QScrollArea's viewport,
// QStackedWidget, QSplitter, QTabWidget) are not listed: their children are.
constexpr const char* kControlClasses[] = {
    "QAbstractButton", "QAbstractSlider", "QAbstractSpinBox", "QComboBox",  "QLineEdit",    "QTextEdit",
    "QPlainTextEdit",  "QAbstractItemView", "QLabel",         "QProgressBar", "QTabBar",    "QKeySequenceEdit",
};

QList<QWidget*> directChildren(QWidget* view) { return view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly); }

}  // namespace

GUIUtilities& GUIUtilities::sharedInstance() {
  static GUIUtilities instance;
  return instance;
}

bool GUIUtilities::isControl(const QWidget* widget) {
  for (const char* name : kControlClasses) {
    if (widget->inherits(name)) return true;
  }
  return false;
}

void GUIUtilities::setEnabledStatusOfAllSubviewsInView(QWidget* view, bool enablingOption) {
  if (view == nullptr) return;
  try {
    for (QWidget* child : directChildren(view)) {
      if (isControl(child)) {
        try {
          child->setEnabled(enablingOption);
        } catch (const std::exception& e) {
          Diagnostics::logException(e);  // one control's failure does not stop the walk
        }
      } else {
        setEnabledStatusOfAllSubviewsInView(child, enablingOption);
      }
    }
  } catch (const std::exception&) {
    // Anything failing outside a single control ends the walk quietly.
  }
}

QList<QWidget*> GUIUtilities::allChildrenForView(QWidget* view) {
  QList<QWidget*> all;
  if (view == nullptr) return all;
  for (QWidget* child : directChildren(view)) {
    all.append(child);
    all.append(allChildrenForView(child));
  }
  return all;
}
