#include "ui/FileOrFolderDialog.h"

#include <QFileInfo>

FileOrFolderDialog::FileOrFolderDialog(QWidget* parent, const QString& message) : QFileDialog(parent, message) {
  // The platform's own dialogs cannot choose a file or a folder in one panel.
  setOption(QFileDialog::DontUseNativeDialog, true);
  setOption(QFileDialog::ReadOnly, true);  // no new folders
  setFileMode(QFileDialog::ExistingFile);
  setAcceptMode(QFileDialog::AcceptOpen);
  setLabelText(QFileDialog::Accept, tr("Open"));
}

void FileOrFolderDialog::accept() {
  const QStringList chosen = selectedFiles();
  // A highlighted folder, or with nothing highlighted the folder on show.
  if (!chosen.isEmpty() && QFileInfo(chosen.first()).isDir()) {
    chosenPath_ = chosen.first();
    QDialog::accept();
    return;
  }
  if (!chosen.isEmpty() && QFileInfo(chosen.first()).isFile()) chosenPath_ = chosen.first();
  QFileDialog::accept();
}

QString FileOrFolderDialog::chooseFileOrFolder(QWidget* parent, const QString& message) {
  FileOrFolderDialog dialog(parent, message);
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.chosenPath();
}
