#pragma once

#include <QDialog>
#include <QStringList>

class QListWidget;
class QPushButton;

// Asks where a card is to be copied: a list of folders, each added with a
// folder panel, and "Copy" once there is at least one.
class OffloadDestinationsDialog : public QDialog {
  Q_OBJECT

 public:
  OffloadDestinationsDialog(QWidget* parent, const QString& cardName);

  // Runs the dialog modally; the chosen folders, none when cancelled.
  static QStringList chooseDestinations(QWidget* parent, const QString& cardName);

  QStringList destinations() const;
  void addDestination(const QString& folder);

 private:
  void chooseFolder();
  void updateButtons();

  QListWidget* list_;
  QPushButton* remove_;
  QPushButton* copy_;
};
