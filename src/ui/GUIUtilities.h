#pragma once

#include <QList>

class QWidget;

// Enabling and disabling the controls of a view. Main thread only, as all
// widget calls.
class GUIUtilities {
 public:
  // The one object, made on first use (thread-safe).
  static GUIUtilities& sharedInstance();

  // Each direct child of the view in order: a control is enabled or disabled
  // as the flag says; any other widget gets the same treatment for its own
  // children, so containers themselves stay enabled.
  static void setEnabledStatusOfAllSubviewsInView(QWidget* view, bool enablingOption);
  // Every child widget at any depth, each followed by its own descendants.
  static QList<QWidget*> allChildrenForView(QWidget* view);
  // Whether the widget counts as a control (buttons, sliders, fields, lists...).
  static bool isControl(const QWidget* widget);

 private:
  GUIUtilities() = default;
};
