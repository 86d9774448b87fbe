#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

// The progress of one card copy: files and bytes done, the file being
// copied, and a Cancel button; at the end the problems, one a line, and the
// answer in plain words. Closing it while the copy runs only hides it.
class OffloadProgressPanel : public QDialog {
  Q_OBJECT

 public:
  OffloadProgressPanel(QWidget* parent, const QString& cardName);

  // Starts over for a new copy of the same card.
  void reset();
  void setProgress(qint64 filesDone, qint64 filesTotal, qint64 bytesDone, qint64 bytesTotal, const QString& currentPath);
  // The copy ended: Cancel becomes Close.
  void showOutcome(bool safeToFormat, const QString& answer, const QStringList& problems);

  bool isFinished() const { return finished_; }
  bool safeToFormat() const { return safe_; }
  QString answerText() const;
  QStringList problemLines() const;
  QString filesText() const;
  QString bytesText() const;
  QString currentText() const;
  QString timeLeftText() const;
  // "about 40 s left" at the speed so far; empty before anything is read.
  static QString estimateText(qint64 bytesDone, qint64 bytesTotal, qint64 elapsedNsecs);
  QPushButton* cancelButton() const { return button_; }

 Q_SIGNALS:
  void cancelRequested();

 public Q_SLOTS:
  void reject() override;

 private:
  void buttonPressed();

  QLabel* files_;
  QLabel* bytes_;
  QLabel* left_;
  QElapsedTimer clock_;  // since the copy started
  QLabel* current_;
  QProgressBar* bar_;
  QLabel* problemsTitle_;
  QPlainTextEdit* problems_;
  QLabel* answer_;
  QPushButton* button_;
  bool finished_ = false;
  bool safe_ = false;
};
