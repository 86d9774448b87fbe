#include "updateui/BRNSoftwareUpdateWindowController.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include "base/Diagnostics.h"
#include "base/UserDefaults.h"
#include "ui_BRNSoftwareUpdateWindow.h"
#include "update/BrenlowApplication.h"
#include "update/UpdateDownload.h"
#include "update/UpdatePreferences.h"

namespace {
// The earliest date the settings hold: the next launch checks again.
const QString kDistantPast = QStringLiteral("0001-01-01T00:00:00Z");
}  // namespace

BRNSoftwareUpdateWindowController::BRNSoftwareUpdateWindowController(const BrenlowApplication& application,
                                                                     UserDefaults& defaults, Options options,
                                                                     QWidget* parent)
    : QWidget(parent, Qt::Window),
      application_(application),
      defaults_(defaults),
      options_(std::move(options)),
      ui_(std::make_unique<Ui::BRNSoftwareUpdateWindow>()) {
  ui_->setupUi(this);
  downloadDestination_ = QDir::homePath();
  scheduler_ = std::make_unique<UpdateScheduler>(application_, defaults_, *this, options_.scheduler);
  connect(ui_->buttonCheckNow, &QPushButton::clicked, this, &BRNSoftwareUpdateWindowController::manuallyRequestACheckForUpdates);
  connect(ui_->buttonCancel, &QPushButton::clicked, this, &BRNSoftwareUpdateWindowController::cancelActiveDownload);
  connect(ui_->buttonClose, &QPushButton::clicked, this, [this] { killModal(); });
}

BRNSoftwareUpdateWindowController::~BRNSoftwareUpdateWindowController() {
  // The check's thread may be waiting for this window; let it finish first.
  scheduler_->waitUntilIdle();
}

bool BRNSoftwareUpdateWindowController::downloadInProgress() const { return fileDownload_ && fileDownload_->inProgress(); }

void BRNSoftwareUpdateWindowController::manuallyRequestACheckForUpdates() { scheduler_->manuallyRequestACheckForUpdates(); }

void BRNSoftwareUpdateWindowController::runAutoCheckForUpdates() { scheduler_->runAutoCheckForUpdates(); }

QString BRNSoftwareUpdateWindowController::alert(const QString& title, const QString& message, const QStringList& buttons) {
  return AlertPanel::run(isVisible() ? this : nullptr, {title, message, buttons}, options_.responder);
}

void BRNSoftwareUpdateWindowController::beginUpdateDownload() {
  show();
  raise();
  activateWindow();
  downloadLatestVersionFromTheServer();
}

std::optional<QString> BRNSoftwareUpdateWindowController::browseForDownloadDirectory() {
  const QString start = defaults_.stringForKey(UpdatePreferences::kUpdatesDownloadDirectory);
  std::optional<QString> folder;
  if (options_.chooseFolder) {
    folder = options_.chooseFolder(start);
  } else {
    QFileDialog panel(this, QStringLiteral("Software Update"), start);
    panel.setLabelText(QFileDialog::LookIn, QStringLiteral("Please select a directory in which to download"));
    panel.setFileMode(QFileDialog::Directory);
    panel.setOption(QFileDialog::ShowDirsOnly, true);
    if (panel.exec() == QDialog::Accepted && !panel.selectedFiles().isEmpty()) folder = panel.selectedFiles().first();
  }
  if (!folder || folder->isEmpty()) {
    hide();
    return std::nullopt;
  }
  defaults_.setObject(*folder, UpdatePreferences::kUpdatesDownloadDirectory);
  defaults_.synchronize();
  return folder;
}

void BRNSoftwareUpdateWindowController::downloadLatestVersionFromTheServer() {
  if (downloadInProgress()) return;
  const std::optional<QString> folder = browseForDownloadDirectory();
  if (!folder) return;
  delete fileDownload_;
  closing_ = false;
  fileDownload_ = new UpdateDownload(this);
  connect(fileDownload_, &UpdateDownload::responseReceived, this, &BRNSoftwareUpdateWindowController::showResponse);
  connect(fileDownload_, &UpdateDownload::progress, this, &BRNSoftwareUpdateWindowController::showProgress);
  connect(fileDownload_, &UpdateDownload::finished, this, &BRNSoftwareUpdateWindowController::downloadFinished);
  connect(fileDownload_, &UpdateDownload::failed, this, &BRNSoftwareUpdateWindowController::downloadFailed);
  ui_->progressDownload->setValue(0);
  ui_->textPercentageCompleted->clear();
  ui_->textBytesDownloaded->clear();
  ui_->textTotalBytes->clear();
  QString reason;
  if (!fileDownload_->start(QUrl(application_.downloadFilePath()), *folder, application_.applicationTitle(), &reason)) {
    alert(QStringLiteral("Download Failed"),
          QStringLiteral("The software update could not be downloaded.\n%1").arg(reason), {QStringLiteral("OK")});
    return;
  }
  downloadDestination_ = fileDownload_->destination();
  ui_->textDownloadDestination->setText(downloadDestination_);
}

void BRNSoftwareUpdateWindowController::showResponse(qint64 expected) {
  ui_->textTotalBytes->setText(QString::asprintf("%lld", static_cast<long long>(expected)));
}

void BRNSoftwareUpdateWindowController::showProgress(qint64 received, qint64 expected) {
  if (expected <= 0) return;  // logged once when the answer began
  const float percentage = float(received) / float(expected) * 100.0f;
  ui_->textPercentageCompleted->setText(QString::asprintf("%.2f %%", double(percentage)));
  ui_->textBytesDownloaded->setText(QString::number(received));
  ui_->progressDownload->setValue(int(percentage));
}

void BRNSoftwareUpdateWindowController::downloadFinished(const QString& path) {
  downloadDestination_ = path;
  ui_->textDownloadDestination->setText(path);
  defaults_.setObject(kDistantPast, UpdatePreferences::kLastDateCheckedForUpdates);
  defaults_.synchronize();
  // The release is shown in its folder, never run or opened here.
  const QUrl folder = QUrl::fromLocalFile(QFileInfo(path).absolutePath());
  const bool shown = options_.openUrl ? options_.openUrl(folder) : QDesktopServices::openUrl(folder);
  if (!shown) {
    alert(QStringLiteral("Software Update"),
          QStringLiteral("The update was saved as %1, but its folder could not be shown. Please open it yourself.").arg(path),
          {QStringLiteral("OK")});
    return;
  }
  if (options_.quit) {
    options_.quit();
  } else {
    QCoreApplication::quit();
  }
}

void BRNSoftwareUpdateWindowController::downloadFailed(const QString& reason, bool cancelled) {
  if (closing_) {
    closing_ = false;
    return;
  }
  if (cancelled) {
    alert(QStringLiteral("Download Cancelled"), QStringLiteral("The download of the software update was cancelled."),
          {QStringLiteral("OK")});
  } else {
    alert(QStringLiteral("Download Failed"), QStringLiteral("The software update could not be downloaded.\n%1").arg(reason),
          {QStringLiteral("OK")});
  }
}

bool BRNSoftwareUpdateWindowController::killModal() {
  if (downloadInProgress()) {
    const QString answer = alert(QStringLiteral("Download In Progress"),
                                 QStringLiteral("The download of a software update is currently in progress.\nCancel and Close?"),
                                 {QStringLiteral("NO"), QStringLiteral("YES")});
    if (answer != QLatin1String("YES")) return false;
  }
  if (downloadInProgress()) {
    closing_ = true;  // no "cancelled" alert for a cancel the user just chose
    fileDownload_->cancel();
  }
  hide();
  return true;
}

void BRNSoftwareUpdateWindowController::cancelActiveDownload() {
  if (fileDownload_) fileDownload_->cancel();
}

void BRNSoftwareUpdateWindowController::closeEvent(QCloseEvent* event) {
  if (killModal()) {
    event->accept();
  } else {
    event->ignore();
  }
}
