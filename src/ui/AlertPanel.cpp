#include "ui/AlertPanel.h"

#include <QList>
#include <QMessageBox>
#include <QPushButton>

QString AlertPanel::run(QWidget* parent, const Request& request, const Responder& responder) {
  const QStringList buttons = request.buttons.isEmpty() ? QStringList{QStringLiteral("OK")} : request.buttons;
  if (responder) return responder(Request{request.title, request.message, buttons});
  QMessageBox box(parent);
  box.setIcon(QMessageBox::Warning);
  box.setWindowTitle(request.title);
  // One plain-text label: texts from a server must never render as markup.
  box.setTextFormat(Qt::PlainText);
  box.setText(request.title + QStringLiteral("\n\n") + request.message);
  box.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
  QList<QPushButton*> made;
  for (const QString& text : buttons) made.append(box.addButton(text, QMessageBox::AcceptRole));
  box.setDefaultButton(made.first());
  const qsizetype no = buttons.indexOf(QStringLiteral("NO"));
  box.setEscapeButton(made.at(no >= 0 ? no : 0));
  box.exec();
  const qsizetype pressed = made.indexOf(qobject_cast<QPushButton*>(box.clickedButton()));
  return buttons.at(pressed >= 0 ? pressed : (no >= 0 ? no : 0));
}
