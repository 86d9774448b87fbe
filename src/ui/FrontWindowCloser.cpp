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
  // A key goes to the window that has the keyboard, which is the one in
  // front; the first widget that sees the press closes it, so it is not
  // handled again on its way up to the parents.
  auto* widget = qobject_cast<QWidget*>(watched);
  QWidget* front = widget != nullptr ? widget->window() : nullptr;
  if (front == nullptr) return false;
  if (front == mainWindow_ || front->isHidden()) return false;
  if (escape && (qobject_cast<QDialog*>(front) != nullptr || front->isFullScreen())) return false;
  front->close();
  return true;
}
