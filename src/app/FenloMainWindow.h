#pragma once

#include <QMainWindow>
#include <QStringList>

#include <functional>
#include <memory>

namespace Ui {
class FenloMainWindow;
}
class BRNSaveDefaultsPanel;
class QListView;
class QStackedWidget;
class QTableView;

// The main window, laid out in FenloMainWindow.ui: the group list on the
// left, the clip views (list or icons) on the right, and the menus.
class FenloMainWindow : public QMainWindow {
  Q_OBJECT

 public:
  explicit FenloMainWindow(QWidget* parent = nullptr);
  ~FenloMainWindow() override;

  Ui::FenloMainWindow& ui() { return *ui_; }
  QListView* tableLoadedFiles() const;
  QStackedWidget* viewVideoList() const;
  QTableView* tableItemListView() const;
  QListView* collectionThumbnails() const;

  void showSavePanel();
  // Called with the local paths dropped on the group list; answers whether
  // the drop was taken.
  void setDropHandler(std::function<bool(const QStringList& paths)> handler) { dropHandler_ = std::move(handler); }

 Q_SIGNALS:
  void windowWillClose();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::unique_ptr<Ui::FenloMainWindow> ui_;
  BRNSaveDefaultsPanel* panelSaveDefaults_ = nullptr;
  std::function<bool(const QStringList& paths)> dropHandler_;
};
