#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;

// The small panel shown while the application quits.
class BRNSaveDefaultsPanel : public QDialog {
  Q_OBJECT

 public:
  explicit BRNSaveDefaultsPanel(QWidget* parent = nullptr);
  // Starts the indicator and brings the panel to the front.
  void showSavePanel();
  void setMessage(const QString& message);

 private:
  QProgressBar* saveIndicator_;
  QLabel* textMessage_;
};
