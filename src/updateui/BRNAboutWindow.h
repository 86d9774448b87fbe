#pragma once

#include <QDialog>
#include <QString>

class QLabel;

// The About window: the application's name, version, build date and the
// libraries it runs on.
class BRNAboutWindow : public QDialog {
  Q_OBJECT

 public:
  BRNAboutWindow(const QString& title, const QString& version, QWidget* parent = nullptr);

  QString versionText() const;
  QString buildText() const;
  QString librariesText() const;
  // The build's date, as the compiler saw it.
  static QString buildDate();

 private:
  QLabel* textAboutVersion_ = nullptr;
  QLabel* textBuild_ = nullptr;
  QLabel* textLibraries_ = nullptr;
};
