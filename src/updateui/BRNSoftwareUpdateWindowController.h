#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "ui/AlertPanel.h"
#include "update/UpdatePrompter.h"
#include "update/UpdateScheduler.h"

namespace Ui {
class BRNSoftwareUpdateWindow;
}
class BrenlowApplication;
class UpdateDownload;
class UserDefaults;

// The software update window, laid out in BRNSoftwareUpdateWindow.ui: it
// asks the update check's questions of the user, and fetches a release into
// a folder the user picks with its progress shown. The release is never run
// or opened: its folder is shown and the application quits.
class BRNSoftwareUpdateWindowController : public QWidget, public UpdatePrompter {
  Q_OBJECT

 public:
  struct Options {
    AlertPanel::Responder responder;  // real alert panels when empty
    // The folder panel; none when cancelled. A folder dialog when empty.
    std::function<std::optional<QString>(const QString& start)> chooseFolder;
    std::function<bool(const QUrl& url)> openUrl;  // QDesktopServices when empty
    std::function<void()> quit;                    // the application's quit when empty
    UpdateScheduler::Options scheduler;
  };

  BRNSoftwareUpdateWindowController(const BrenlowApplication& application, UserDefaults& defaults, Options options,
                                    QWidget* parent = nullptr);
  ~BRNSoftwareUpdateWindowController() override;

  UpdateScheduler& scheduler() { return *scheduler_; }
  Ui::BRNSoftwareUpdateWindow& ui() { return *ui_; }
  bool downloadInProgress() const;
  QString downloadDestination() const { return downloadDestination_; }

  // UpdatePrompter (main thread).
  QString alert(const QString& title, const QString& message, const QStringList& buttons) override;
  void beginUpdateDownload() override;

  void downloadLatestVersionFromTheServer();
  std::optional<QString> browseForDownloadDirectory();

 public Q_SLOTS:
  void manuallyRequestACheckForUpdates();
  void runAutoCheckForUpdates();
  // Closing the window: asks first while a download runs; answers whether it closed.
  bool killModal();
  void cancelActiveDownload();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void showResponse(qint64 expected);
  void showProgress(qint64 received, qint64 expected);
  void downloadFinished(const QString& path);
  void downloadFailed(const QString& reason, bool cancelled);

  const BrenlowApplication& application_;
  UserDefaults& defaults_;
  Options options_;
  std::unique_ptr<Ui::BRNSoftwareUpdateWindow> ui_;
  std::unique_ptr<UpdateScheduler> scheduler_;
  UpdateDownload* fileDownload_ = nullptr;
  QString downloadDestination_;
  bool closing_ = false;
};
