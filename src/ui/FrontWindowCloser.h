#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// Escape and Ctrl+W close the window in front (the metadata window, a panel,
// a player window), as a desktop expects; the main window is never closed
// this way. Escape is left to a dialog (which cancels itself) and to a
// window in full screen (which leaves full screen first).
class FrontWindowCloser : public QObject {
  Q_OBJECT

 public:
  // Watches the application's key presses; `mainWindow` is never closed.
  explicit FrontWindowCloser(QWidget* mainWindow, QObject* parent = nullptr);
  ~FrontWindowCloser() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> mainWindow_;
};
