#pragma once

#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

namespace Ui {
class FenloMainWindow;
}
class BRNSaveDefaultsPanel;
class ClipTableView;
class QListView;
class QStackedWidget;
class ThumbnailCollectionView;

// The main window, laid out in FenloMainWindow.ui: the group list on the
// left, the clip views (list or icons) on the right, and the menus.
class FenloMainWindow : public QMainWindow {
  Q_OBJECT

 public:
  explicit FenloMainWindow(QWidget* parent = nullptr);
  ~FenloMainWindow() override;

  Ui::FenloMainWindow& ui() { return *ui_; }
  // The application's icon (also installed beside the desktop entry).
  static QIcon applicationIcon();
  QListView* tableLoadedFiles() const;
  QStackedWidget* viewVideoList() const;
  ClipTableView* tableItemListView() const;
  ThumbnailCollectionView* collectionThumbnails() const;

  void showSavePanel();
  // Called with the addresses dropped on the group list; answers whether
  // the drop was taken.
  void setDropHandler(std::function<bool(const QList<QUrl>& urls)> handler) { dropHandler_ = std::move(handler); }
  // Whether a drag's addresses name at least one local file: a drag of only
  // web addresses is refused while it hovers.
  static bool dragCarriesLocalFiles(const QList<QUrl>& urls);

  // The window's frame and the split between the group list and the clips,
  // as opaque text for the settings store.
  QString savedLayout() const;
  void restoreLayout(const QString& layout);

 Q_SIGNALS:
  void windowWillClose();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::unique_ptr<Ui::FenloMainWindow> ui_;
  BRNSaveDefaultsPanel* panelSaveDefaults_ = nullptr;
  std::function<bool(const QList<QUrl>& urls)> dropHandler_;
};
