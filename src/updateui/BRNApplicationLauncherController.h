#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "ui/AlertPanel.h"

namespace Ui {
class BRNApplicationLauncher;
}
class UserDefaults;

// Starts one of the maker's companion applications from its remembered or
// default location, laid out in BRNApplicationLauncher.ui. When nothing
// runnable is there, the window comes forward to browse for it or to open
// its product page.
class BRNApplicationLauncherController : public QWidget {
  Q_OBJECT

 public:
  struct Options {
    AlertPanel::Responder responder;  // real alert panels when empty
    // The open panel; none when cancelled. A file dialog when empty.
    std::function<std::optional<QString>(const QString& message, const QString& start)> choosePath;
    std::function<bool(const QUrl& url)> openUrl;  // QDesktopServices when empty
  };

  BRNApplicationLauncherController(UserDefaults& defaults, Options options, QWidget* parent = nullptr);
  ~BRNApplicationLauncherController() override;

  Ui::BRNApplicationLauncher& ui() { return *ui_; }
  unsigned application() const { return application_; }
  QString keyForApplication() const { return keyForApplication_; }
  QString applicationPath() const;

  void configureForApplication(unsigned code);
  // Starts the companion, or brings the window forward; answers whether it started.
  bool loadPanelForApplication();

  QString pathLabel() const;
  QString instructions() const;
  QString purchaseMessage() const;
  QString pathInstructions() const;
  QString purchaseUrl() const;
  // The purchase button works only while its page's address is set (a web
  // address); it follows the setting each time the window is configured or shown.
  void updatePurchaseButton();

 public Q_SLOTS:
  void launchApplication() { loadPanelForApplication(); }
  void browseForApplication();
  void openPurchasePage();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QString title() const;
  void remember(const QString& path);
  void showAlert(const QString& title, const QString& message);

  UserDefaults& defaults_;
  Options options_;
  std::unique_ptr<Ui::BRNApplicationLauncher> ui_;
  unsigned application_ = 0;
  QString keyForApplication_;
};
