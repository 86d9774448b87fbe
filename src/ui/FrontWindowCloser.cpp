#include "ui/FrontWindowCloser.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QWidget>

FrontWindowCloser::FrontWindowCloser(QWidget* mainWindow, QObject* parent) : QObject(parent), mainWindow_(mainWindow) {
  if (qApp != nullptr) qApp->installEventFilter(this);
}

FrontWindowCloser::~FrontWindowCloser() {
  if (qApp != nullptr) qApp->removeEventFilter(this);
}

bool FrontWindowCloser::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  const bool escape = key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier;
  const bool closeKey = key->matches(QKeySequence::Close) ||
                        (key->key() == Qt::Key_W && key->modifiers() == Qt::ControlModifier);
  if (!escape && !closeKey) return false;
  // Once per press: at the widget that has the focus, not again as the
  // event travels up to its parents.
  auto* widget = qobject_cast<QWidget*>(watched);
  QWidget* front = QApplication::activeWindow();
  if (widget == nullptr || front == nullptr || widget->window() != front) return false;
  if (front == mainWindow_ || front->isHidden()) return false;
  if (escape && (qobject_cast<QDialog*>(front) != nullptr || front->isFullScreen())) return false;
  front->close();
  return true;
}
