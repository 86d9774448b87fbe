#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// A modal alert with a title, a message shown as plain text (never as
// markup) and its buttons, the first the default; answers the text of the
// button pressed. A responder, when given, answers in the panel's place, as
// a user would (tests).
class AlertPanel {
 public:
  struct Request {
    QString title;
    QString message;
    QStringList buttons;
  };
  using Responder = std::function<QString(const Request& request)>;

  // Main thread only. Closing the panel without a button answers "NO" when
  // that is a button, else the default.
  static QString run(QWidget* parent, const Request& request, const Responder& responder = {});
};
