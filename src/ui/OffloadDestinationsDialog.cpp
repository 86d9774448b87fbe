/*
 * Lets the user build a list of folders and hands it back when the dialog is accepted. The list
 * widget's items are the only record of the choice: addDestination puts folders in, the Remove
 * button deletes them and destinations reads them back in row order. updateButtons has to follow
 * every change of the items or the selection, since both buttons take their state from the list.
 */
#include "ui/OffloadDestinationsDialog.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

OffloadDestinationsDialog::OffloadDestinationsDialog(QWidget* parent, const QString& cardName)
    : QDialog(parent), list_(new QListWidget(this)) {
  setWindowTitle(QStringLiteral("Copy Card To"));
  auto* layout = new QVBoxLayout(this);
  auto* message = new QLabel(
      QStringLiteral("Copy %1 to each of these folders; every copy is read back and checked.").arg(cardName), this);
  // A card name containing markup characters is shown as it is written.
  message->setTextFormat(Qt::PlainText);
  message->setWordWrap(true);
  layout->addWidget(message);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  layout->addWidget(list_);
  auto* row = new QHBoxLayout;
  auto* add = new QPushButton(QStringLiteral("Add Folder..."), this);
  remove_ = new QPushButton(QStringLiteral("Remove"), this);
  row->addWidget(add);
  row->addWidget(remove_);
  row->addStretch();
  layout->addLayout(row);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
  copy_ = buttons->addButton(QStringLiteral("Copy"), QDialogButtonBox::AcceptRole);
  copy_->setDefault(true);
  layout->addWidget(buttons);
  connect(add, &QPushButton::clicked, this, &OffloadDestinationsDialog::chooseFolder);
  connect(remove_, &QPushButton::clicked, this, [this] {
    // Deleting an item also takes it out of the list widget. Copy depends on the count, so the
    // buttons are brought up to date once the items are gone.
    qDeleteAll(list_->selectedItems());
    updateButtons();
  });
  connect(list_, &QListWidget::itemSelectionChanged, this, &OffloadDestinationsDialog::updateButtons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  resize(520, 300);
  // Needs both buttons to exist; with an empty list it leaves Remove and Copy disabled.
  updateButtons();
}

QStringList OffloadDestinationsDialog::chooseDestinations(QWidget* parent, const QString& cardName) {
  OffloadDestinationsDialog dialog(parent, cardName);
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.destinations();
}

QStringList OffloadDestinationsDialog::destinations() const {
  QStringList folders;
  for (int row = 0; row < list_->count(); ++row) folders.append(list_->item(row)->text());
  return folders;
}

void OffloadDestinationsDialog::addDestination(const QString& folder) {
  // The comparison is on the exact text, so the same folder spelled in two ways makes two entries.
  if (folder.isEmpty() || destinations().contains(folder)) return;
  list_->addItem(folder);
  updateButtons();
}

void OffloadDestinationsDialog::chooseFolder() {
  // A cancelled panel answers an empty text, which addDestination ignores.
  addDestination(QFileDialog::getExistingDirectory(this, QStringLiteral("Choose a folder to copy the card into")));
}

void OffloadDestinationsDialog::updateButtons() {
  remove_->setEnabled(!list_->selectedItems().isEmpty());
  copy_->setEnabled(list_->count() > 0);
}
