#include "ui/BRNSaveDefaultsPanel.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

BRNSaveDefaultsPanel::BRNSaveDefaultsPanel(QWidget* parent)
    : QDialog(parent), saveIndicator_(new QProgressBar(this)), textMessage_(new QLabel(this)) {
  setWindowTitle(QStringLiteral("Fenlo"));
  textMessage_->setText(QStringLiteral("Saving..."));
  saveIndicator_->setRange(0, 0);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(textMessage_);
  layout->addWidget(saveIndicator_);
}

void BRNSaveDefaultsPanel::showSavePanel() {
  saveIndicator_->setRange(0, 0);
  show();
  raise();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void BRNSaveDefaultsPanel::setMessage(const QString& message) { textMessage_->setText(message); }
