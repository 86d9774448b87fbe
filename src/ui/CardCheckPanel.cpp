#include "ui/CardCheckPanel.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

CardCheckPanel::CardCheckPanel(QWidget* parent, const QString& cardName) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Card Check: %1").arg(cardName));
  auto* layout = new QVBoxLayout(this);
  summary_ = new QLabel(this);
  summary_->setWordWrap(true);
  layout->addWidget(summary_);
  tree_ = new QTreeWidget(this);
  tree_->setHeaderLabels({QStringLiteral("Problem"), QStringLiteral("File"), QStringLiteral("The card says"),
                          QStringLiteral("On the card")});
  tree_->setRootIsDecorated(true);
  tree_->setUniformRowHeights(true);
  tree_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  layout->addWidget(tree_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
  layout->addWidget(buttons);
  resize(900, 420);
  setReports(std::nullopt);
}

void CardCheckPanel::setReports(const std::optional<QList<CardCheckReport>>& reports) {
  tree_->clear();
  if (!reports) {
    summary_->setText(QStringLiteral("Checking the card against its own index..."));
    return;
  }
  if (reports->isEmpty()) {
    summary_->setText(QStringLiteral("No card index and no clip files were found here."));
    return;
  }
  const int problems = CardCheckReport::problemCount(*reports);
  summary_->setText(problems == 0 ? QStringLiteral("The card is whole: %1.").arg(CardCheckReport::summary(*reports))
                                  : QStringLiteral("The card is not whole: %1.").arg(CardCheckReport::summary(*reports)));
  for (const CardCheckReport& report : *reports) {
    auto* card = new QTreeWidgetItem(tree_, {report.family, report.root,
                                             QStringLiteral("checked against %1").arg(report.index), report.summary()});
    for (const CardFinding& finding : report.findings) {
      auto* row = new QTreeWidgetItem(card, {CardFinding::kindDescription(finding.kind), finding.file, finding.cardSays,
                                             finding.found});
      row->setData(0, Qt::UserRole, CardFinding::kindName(finding.kind));
      row->setForeground(0, QColor(200, 30, 30));
    }
    card->setExpanded(true);
  }
}

QString CardCheckPanel::summaryText() const { return summary_->text(); }

QStringList CardCheckPanel::findingRows() const {
  QStringList rows;
  for (int c = 0; c < tree_->topLevelItemCount(); ++c) {
    const QTreeWidgetItem* card = tree_->topLevelItem(c);
    for (int r = 0; r < card->childCount(); ++r) {
      const QTreeWidgetItem* row = card->child(r);
      rows << QStringList{row->data(0, Qt::UserRole).toString(), row->text(1), row->text(2), row->text(3)}.join(QLatin1Char('\t'));
    }
  }
  return rows;
}
