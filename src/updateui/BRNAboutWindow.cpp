#include "updateui/BRNAboutWindow.h"

#include <QDate>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

#include "updateui/LibraryVersions.h"

BRNAboutWindow::BRNAboutWindow(const QString& title, const QString& version, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("About %1").arg(title));
  auto* layout = new QVBoxLayout(this);
  auto* name = new QLabel(title, this);
  QFont bold = name->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.5);
  name->setFont(bold);
  textAboutVersion_ = new QLabel(QStringLiteral("Version %1").arg(version), this);
  textBuild_ = new QLabel(QStringLiteral("Built %1").arg(buildDate()), this);
  textLibraries_ = new QLabel(LibraryVersions::describe().join(QLatin1Char('\n')), this);
  for (QLabel* label : {name, textAboutVersion_, textBuild_, textLibraries_}) {
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(label);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::hide);
  layout->addWidget(buttons);
}

QString BRNAboutWindow::versionText() const { return textAboutVersion_->text(); }
QString BRNAboutWindow::buildText() const { return textBuild_->text(); }
QString BRNAboutWindow::librariesText() const { return textLibraries_->text(); }

QString BRNAboutWindow::buildDate() {
  // __DATE__ is "Mmm dd yyyy" with a space before a one-digit day.
  const QString compiled = QString::fromLatin1(__DATE__).simplified();
  const QDate date = QLocale::c().toDate(compiled, QStringLiteral("MMM d yyyy"));
  return date.isValid() ? date.toString(Qt::ISODate) : compiled;
}
