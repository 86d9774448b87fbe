#include "ui/BRNMetadataWindowController.h"

#include <QColor>
#include <QFileInfo>

#include <iterator>
#include <QTableWidgetItem>

#include "ui/ClipFactsSource.h"
#include "ui_MetadataWindow.h"

BRNMetadataWindowController::BRNMetadataWindowController(QWidget* parent)
    : QWidget(parent, Qt::Tool), ui_(std::make_unique<Ui::MetadataWindow>()) {
  ui_->setupUi(this);
}

BRNMetadataWindowController::~BRNMetadataWindowController() = default;

QTableWidget* BRNMetadataWindowController::tableMetadata() const { return ui_->tableMetadata; }
QTableWidget* BRNMetadataWindowController::tableTimecode() const { return ui_->tableTimecode; }

void BRNMetadataWindowController::setTimecodeSources(const TimecodeSourceReading& reading) {
  QTableWidget* table = ui_->tableTimecode;
  table->clearContents();
  table->setRowCount(int(reading.sources.size()));
  for (int row = 0; row < reading.sources.size(); ++row) {
    const TimecodeSource& source = reading.sources.at(row);
    QString name = TimecodeSource::kindTitle(source.kind);
    if (!source.detail.isEmpty()) name += QStringLiteral(" (") + source.detail + QLatin1Char(')');
    const QString cells[] = {name,
                             TimecodeSource::roleName(source.role),
                             source.timecode,
                             source.rateBase > 0 ? QString::number(source.rateBase) : QStringLiteral("-"),
                             !source.dropFrameKnown ? QStringLiteral("-")
                             : source.dropFrame     ? QStringLiteral("Yes")
                                                    : QStringLiteral("No"),
                             source.disagreements.join(QStringLiteral("; "))};
    for (int column = 0; column < table->columnCount() && column < int(std::size(cells)); ++column) {
      auto* item = new QTableWidgetItem(cells[column]);
      item->setToolTip(source.origin);
      if (!source.disagreements.isEmpty()) item->setForeground(QColor(200, 90, 0));
      table->setItem(row, column, item);
    }
  }
  QString title = QStringLiteral("Timecode");
  if (reading.sources.isEmpty()) title += QStringLiteral(": no source");
  else if (reading.disagree()) title += QStringLiteral(": the sources disagree");
  ui_->labelTimecode->setText(title);
  table->resizeColumnsToContents();
}

void BRNMetadataWindowController::setTableValues(const QVariantMap& values) {
  tableValues_ = values;
  refreshTable();
}

QVariant BRNMetadataWindowController::objectValueForTableColumn(int column, int row) const {
  if (row < 0 || row >= tableValues_.size()) return {};
  auto entry = tableValues_.cbegin();
  std::advance(entry, row);
  if (column == 0) return entry.key();
  if (column == 1) return entry.value();
  return {};  // any further column shows nothing
}

void BRNMetadataWindowController::refreshTable() {
  QTableWidget* table = ui_->tableMetadata;
  const int rows = numberOfRowsInTableView();
  table->clearContents();
  table->setRowCount(rows);
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < table->columnCount(); ++column) {
      const QVariant value = objectValueForTableColumn(column, row);
      const QString text = value.typeId() == QMetaType::QDateTime ? value.toDateTime().toString(Qt::ISODate) : value.toString();
      table->setItem(row, column, new QTableWidgetItem(text));
    }
  }
  table->resizeColumnToContents(0);
}

void BRNMetadataWindowController::showClip(const QString& path, ClipFactsSource* source) {
  clipPath_ = path;
  const QString name = QFileInfo(path).fileName();
  setWindowTitle(QStringLiteral("Metadata: %1").arg(name));
  if (source_ != source) {
    disconnect(factsConnection_);
    source_ = source;
    if (source != nullptr)
      factsConnection_ = connect(source, &ClipFactsSource::factsReady, this, &BRNMetadataWindowController::showFacts);
  }
  setTableValues({});
  setTimecodeSources({});
  waiting_ = true;
  ui_->textClipName->setText(QStringLiteral("%1 (reading…)").arg(name));
  show();
  raise();
  if (source != nullptr && source->facts(path)) showFacts(path);
}

void BRNMetadataWindowController::showFacts(const QString& path) {
  if (path != clipPath_ || source_ == nullptr) return;
  const std::optional<ClipFacts> facts = source_->facts(path);
  if (!facts) return;
  waiting_ = false;
  ui_->textClipName->setText(QFileInfo(path).fileName());
  setTableValues(facts->tableValues());
  setTimecodeSources(facts->timecodeSources);
}
