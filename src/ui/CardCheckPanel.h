#pragma once

#include <QDialog>
#include <QList>

#include "formats/CardCheckReport.h"

class QLabel;
class QTreeWidget;

// The findings of one group's card check: a line per card with what it was
// checked against and its summary, and beneath it one row per finding with
// the problem, the file, what the card says and what is there.
class CardCheckPanel : public QDialog {
  Q_OBJECT

 public:
  CardCheckPanel(QWidget* parent, const QString& cardName);

  // none: the check has not ended yet.
  void setReports(const std::optional<QList<CardCheckReport>>& reports);

  QString summaryText() const;
  // One text per finding row: "kind<TAB>file<TAB>card says<TAB>found".
  QStringList findingRows() const;
  QTreeWidget* tree() const { return tree_; }

 private:
  QLabel* summary_ = nullptr;
  QTreeWidget* tree_ = nullptr;
};
