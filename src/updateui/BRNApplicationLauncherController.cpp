#include "updateui/BRNApplicationLauncherController.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QShowEvent>

#include "base/UserDefaults.h"
#include "ui_BRNApplicationLauncher.h"
#include "update/BRNDefinitions.h"
#include "update/CompanionLauncher.h"

BRNApplicationLauncherController::BRNApplicationLauncherController(UserDefaults& defaults, Options options, QWidget* parent)
    : QWidget(parent, Qt::Window), defaults_(defaults), options_(std::move(options)), ui_(std::make_unique<Ui::BRNApplicationLauncher>()) {
  ui_->setupUi(this);
  connect(ui_->buttonBrowse, &QPushButton::clicked, this, &BRNApplicationLauncherController::browseForApplication);
  connect(ui_->buttonLaunch, &QPushButton::clicked, this, &BRNApplicationLauncherController::launchApplication);
  connect(ui_->buttonPurchase, &QPushButton::clicked, this, &BRNApplicationLauncherController::openPurchasePage);
  configureForApplication(0);
}

BRNApplicationLauncherController::~BRNApplicationLauncherController() = default;

QString BRNApplicationLauncherController::title() const { return BRNDefinitions::titleForApplication(application_); }
QString BRNApplicationLauncherController::applicationPath() const { return ui_->textApplicationPath->text(); }

QString BRNApplicationLauncherController::pathLabel() const { return QStringLiteral("Path to %1").arg(title()); }

QString BRNApplicationLauncherController::instructions() const {
  return QStringLiteral("%1 could not be found.  Please browse to the correct location of the application.").arg(title());
}

QString BRNApplicationLauncherController::purchaseMessage() const {
  return QStringLiteral(
             "A valid copy of %1 could not be found.  To purchase %2 please click the button below and you will be "
             "redirected to the purchase page for %3")
      .arg(title(), title(), title());
}

QString BRNApplicationLauncherController::pathInstructions() const {
  return QStringLiteral("Please select the paths that will be active in %1").arg(title());
}

QString BRNApplicationLauncherController::purchaseUrl() const {
  return BRNDefinitions::homepageForApplication(application_, defaults_);
}

void BRNApplicationLauncherController::configureForApplication(unsigned code) {
  application_ = code;
  keyForApplication_ = BRNDefinitions::pathPreferenceKeyForApplication(code);
  setWindowTitle(title());
  ui_->textInstructions->setText(instructions());
  ui_->textPathLabel->setText(pathLabel());
  ui_->textPurchaseMessage->setText(purchaseMessage());
  ui_->textPathInstructions->setText(pathInstructions());
  ui_->buttonPurchase->setText(title());
  const QString stored = keyForApplication_.isEmpty() ? QString() : defaults_.stringForKey(keyForApplication_);
  ui_->textApplicationPath->setText(stored.isEmpty() ? BRNDefinitions::defaultLocationForApplication(code) : stored);
  updatePurchaseButton();
}

void BRNApplicationLauncherController::updatePurchaseButton() {
  const bool set = CompanionLauncher::purchaseAddressIsAllowed(QUrl(purchaseUrl()));
  ui_->buttonPurchase->setEnabled(set);
  ui_->buttonPurchase->setToolTip(set ? purchaseUrl()
                                      : QStringLiteral("No purchase page is set for %1 (Preferences, Companion applications).")
                                            .arg(title()));
}

void BRNApplicationLauncherController::showEvent(QShowEvent* event) {
  updatePurchaseButton();
  QWidget::showEvent(event);
}

void BRNApplicationLauncherController::remember(const QString& path) {
  if (keyForApplication_.isEmpty()) return;
  defaults_.setObject(path, keyForApplication_);
  defaults_.synchronize();
}

void BRNApplicationLauncherController::showAlert(const QString& title, const QString& message) {
  AlertPanel::run(isVisible() ? this : nullptr, {title, message, {QStringLiteral("OK")}}, options_.responder);
}

bool BRNApplicationLauncherController::loadPanelForApplication() {
  const QString path = applicationPath();
  if (!CompanionLauncher::whyNotLaunchable(path).isEmpty()) {
    show();
    raise();
    activateWindow();
    return false;
  }
  QString reason;
  if (!CompanionLauncher::launch(path, &reason)) {
    show();
    raise();
    showAlert(QStringLiteral("Launch Error"), QStringLiteral("%1 could not be started from %2.\n%3").arg(title(), path, reason));
    return false;
  }
  remember(path);
  hide();
  return true;
}

void BRNApplicationLauncherController::browseForApplication() {
  const QString message = QStringLiteral("Please select the location of %1").arg(title());
  const QString start = QFileInfo(applicationPath()).absolutePath();
  std::optional<QString> chosen;
  if (options_.choosePath) {
    chosen = options_.choosePath(message, start);
  } else {
    const QString path = QFileDialog::getOpenFileName(this, message, start);
    if (!path.isEmpty()) chosen = path;
  }
  if (!chosen || chosen->isEmpty()) return;
  ui_->textApplicationPath->setText(*chosen);
  remember(*chosen);
}

void BRNApplicationLauncherController::openPurchasePage() {
  const QUrl address(purchaseUrl());
  if (!CompanionLauncher::purchaseAddressIsAllowed(address)) {
    showAlert(QStringLiteral("Purchase Page"),
              QStringLiteral("No web address is set for the purchase page of %1.").arg(title()));
    return;
  }
  const bool opened = options_.openUrl ? options_.openUrl(address) : QDesktopServices::openUrl(address);
  if (!opened) showAlert(QStringLiteral("Purchase Page"), QStringLiteral("%1 could not be opened.").arg(address.toString()));
}
