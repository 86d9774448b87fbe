/*
 * Shows a copy that runs elsewhere: the caller pushes numbers in through setProgress and ends with
 * showOutcome, and the panel answers only with cancelRequested. Two pieces of state steer it.
 * finished_ decides whether the button cancels or closes and shuts out late progress, while the
 * button's enabled state tells whether a cancel is already under way. reset returns all of this to
 * the start, so one panel can serve several copies in turn.
 */
#include "ui/OffloadProgressPanel.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Decimal megabytes with one digit: 1,500,000 bytes read as "1.5".
QString megabytes(qint64 bytes) { return QString::number(double(bytes) / 1e6, 'f', 1); }

QLabel* plainLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);  // file names are never markup
  return label;
}

}  // namespace

OffloadProgressPanel::OffloadProgressPanel(QWidget* parent, const QString& cardName)
    : QDialog(parent),
      files_(plainLabel(this)),
      bytes_(plainLabel(this)),
      left_(plainLabel(this)),
      current_(plainLabel(this)),
      bar_(new QProgressBar(this)),
      problemsTitle_(plainLabel(this)),
      problems_(new QPlainTextEdit(this)),
      answer_(plainLabel(this)),
      button_(new QPushButton(this)) {
  setWindowTitle(QStringLiteral("Copying %1").arg(cardName));
  setModal(false);
  setWindowModality(Qt::NonModal);
  auto* layout = new QVBoxLayout(this);
  auto* counts = new QHBoxLayout;
  counts->addWidget(files_);
  counts->addStretch();
  counts->addWidget(bytes_);
  counts->addStretch();
  counts->addWidget(left_);
  layout->addLayout(counts);
  // Thousandths rather than bytes, because the bar counts in int and a card can hold more bytes
  // than that.
  bar_->setRange(0, 1000);
  layout->addWidget(bar_);
  current_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(current_);
  problemsTitle_->setText(QStringLiteral("Problems:"));
  layout->addWidget(problemsTitle_);
  problems_->setReadOnly(true);
  problems_->setLineWrapMode(QPlainTextEdit::WidgetWidth);  // long paths read whole
  layout->addWidget(problems_, 1);
  QFont bold = answer_->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.2);
  answer_->setFont(bold);
  answer_->setWordWrap(true);
  layout->addWidget(answer_);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(button_);
  layout->addLayout(row);
  connect(button_, &QPushButton::clicked, this, &OffloadProgressPanel::buttonPressed);
  setMinimumWidth(560);
  // Comes last because it writes to the widgets built above and gives them their first texts.
  reset();
}

void OffloadProgressPanel::reset() {
  finished_ = false;
  safe_ = false;
  files_->clear();
  bytes_->clear();
  left_->clear();
  // The estimate measures from here, so time spent before the first bytes counts towards the
  // speed.
  clock_.start();
  current_->setText(QStringLiteral("Reading the card..."));
  bar_->setValue(0);
  problems_->clear();
  problemsTitle_->hide();
  problems_->hide();
  answer_->clear();
  answer_->hide();
  button_->setText(QStringLiteral("Cancel"));
  button_->setEnabled(true);
  adjustSize();
}

void OffloadProgressPanel::setProgress(qint64 filesDone, qint64 filesTotal, qint64 bytesDone, qint64 bytesTotal,
                                       const QString& currentPath) {
  // Progress that arrives after the outcome would overwrite the final display.
  if (finished_) return;
  files_->setText(QStringLiteral("%1 of %2 files").arg(filesDone).arg(filesTotal));
  bytes_->setText(QStringLiteral("%1 of %2 MB").arg(megabytes(bytesDone), megabytes(bytesTotal)));
  // 3 MB of 8 MB gives 375. A total of zero, as with an empty card, would otherwise divide by
  // zero.
  bar_->setValue(bytesTotal > 0 ? int(bytesDone * 1000 / bytesTotal) : 0);
  left_->setText(estimateText(bytesDone, bytesTotal, clock_.nsecsElapsed()));
  // A disabled button means a cancel is pending, and the "Stopping" line must not be replaced by a
  // path.
  if (button_->isEnabled()) current_->setText(currentPath);
}

QString OffloadProgressPanel::estimateText(qint64 bytesDone, qint64 bytesTotal, qint64 elapsedNsecs) {
  if (bytesDone <= 0 || elapsedNsecs <= 0) return {};
  // The last copies are still read back once the card is read.
  if (bytesDone >= bytesTotal) return QStringLiteral("finishing the checks");
  // Remaining bytes times the average time per byte so far: 100 of 400 MB in 20 s leaves 300 MB,
  // hence 60 s, shown as "about 1 min left".
  const double seconds = double(bytesTotal - bytesDone) * (double(elapsedNsecs) / 1e9) / double(bytesDone);
  const qint64 whole = qint64(std::ceil(seconds));
  if (whole < 60) return QStringLiteral("about %1 s left").arg(std::max<qint64>(whole, 1));
  // Minutes round up, so 61 s becomes 2 min, and 3541 s becomes 60 minutes and is shown as "about
  // 1 h 0 min left".
  const qint64 minutes = (whole + 59) / 60;
  if (minutes < 60) return QStringLiteral("about %1 min left").arg(minutes);
  return QStringLiteral("about %1 h %2 min left").arg(minutes / 60).arg(minutes % 60);
}

void OffloadProgressPanel::showOutcome(bool safeToFormat, const QString& answer, const QStringList& problems) {
  finished_ = true;
  safe_ = safeToFormat;
  current_->clear();
  left_->clear();
  // After any other outcome the bar stays where the copy got to.
  if (safeToFormat) bar_->setValue(1000);
  problems_->setPlainText(problems.join(QLatin1Char('\n')));
  problemsTitle_->setVisible(!problems.isEmpty());
  problems_->setVisible(!problems.isEmpty());
  answer_->setText(answer);
  answer_->show();
  if (problems.isEmpty()) {
    adjustSize();
  } else {
    // Only ever enlarges: a panel the user made bigger keeps its size, a small one gets room for
    // the problem lines.
    resize(std::max(width(), 640), std::max(height(), 360));
  }
  button_->setText(QStringLiteral("Close"));
  button_->setEnabled(true);
  // The user may have hidden the panel while the copy ran; the outcome brings it back.
  show();
  raise();
}

QString OffloadProgressPanel::answerText() const { return answer_->text(); }

QStringList OffloadProgressPanel::problemLines() const {
  const QString text = problems_->toPlainText();
  // Splitting an empty text would yield one empty line instead of no problems.
  return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

QString OffloadProgressPanel::filesText() const { return files_->text(); }
QString OffloadProgressPanel::bytesText() const { return bytes_->text(); }
QString OffloadProgressPanel::currentText() const { return current_->text(); }
QString OffloadProgressPanel::timeLeftText() const { return left_->text(); }

// Escape and closing the window both arrive here. No cancelRequested is sent, so hiding the panel
// does not ask the copy to stop.
void OffloadProgressPanel::reject() { hide(); }

void OffloadProgressPanel::buttonPressed() {
  if (finished_) {
    hide();
    return;
  }
  // The copy stops between blocks; the answer comes when it has.
  button_->setText(QStringLiteral("Cancelling..."));
  // Prevents a second request; showOutcome or reset enables the button again.
  button_->setEnabled(false);
  current_->setText(QStringLiteral("Stopping; finished files stay verified."));
  Q_EMIT cancelRequested();
}
