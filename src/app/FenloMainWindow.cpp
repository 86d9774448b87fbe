#include "app/FenloMainWindow.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include "ui/BRNSaveDefaultsPanel.h"
#include "ui_FenloMainWindow.h"

FenloMainWindow::FenloMainWindow(QWidget* parent) : QMainWindow(parent), ui_(std::make_unique<Ui::FenloMainWindow>()) {
  ui_->setupUi(this);
  ui_->splitter->setStretchFactor(1, 1);
  ui_->splitter->setSizes({260, 840});
  ui_->tableLoadedFiles->viewport()->installEventFilter(this);
  ui_->tableLoadedFiles->viewport()->setAcceptDrops(true);
}

FenloMainWindow::~FenloMainWindow() = default;

QListView* FenloMainWindow::tableLoadedFiles() const { return ui_->tableLoadedFiles; }
QStackedWidget* FenloMainWindow::viewVideoList() const { return ui_->viewVideoList; }
QTableView* FenloMainWindow::tableItemListView() const { return ui_->tableItemListView; }
QListView* FenloMainWindow::collectionThumbnails() const { return ui_->collectionThumbnails; }

void FenloMainWindow::showSavePanel() {
  if (panelSaveDefaults_ == nullptr) panelSaveDefaults_ = new BRNSaveDefaultsPanel(this);
  panelSaveDefaults_->showSavePanel();
}

void FenloMainWindow::closeEvent(QCloseEvent* event) {
  QMainWindow::closeEvent(event);
  if (event->isAccepted()) Q_EMIT windowWillClose();
}

bool FenloMainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched != ui_->tableLoadedFiles->viewport()) return QMainWindow::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      // Any drop is offered as a copy; the contents decide on release.
      auto* drag = static_cast<QDropEvent*>(event);
      drag->setDropAction(Qt::CopyAction);
      drag->accept();
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      QStringList paths;
      if (drop->mimeData()->hasUrls()) {
        for (const QUrl& url : drop->mimeData()->urls())
          if (url.isLocalFile()) paths.append(url.toLocalFile());
      }
      // A web link alone names no file: refused.
      if (!paths.isEmpty() && dropHandler_ && dropHandler_(paths)) {
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
      } else {
        drop->ignore();
      }
      return true;
    }
    default:
      return QMainWindow::eventFilter(watched, event);
  }
}
