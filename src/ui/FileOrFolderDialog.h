#pragma once

#include <QFileDialog>
#include <QString>

// An open panel in which files and folders alike can be chosen: "Open" on a
// highlighted folder answers that folder instead of entering it (double
// click still enters it). No new folders; extensions shown.
class FileOrFolderDialog : public QFileDialog {
  Q_OBJECT

 public:
  FileOrFolderDialog(QWidget* parent, const QString& message);

  // Runs the panel modally; an empty text when cancelled.
  static QString chooseFileOrFolder(QWidget* parent, const QString& message);

  QString chosenPath() const { return chosenPath_; }

 public Q_SLOTS:
  void accept() override;

 private:
  QString chosenPath_;
};
