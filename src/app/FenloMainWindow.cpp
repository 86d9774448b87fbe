#include "app/FenloMainWindow.h"

#include <QCloseEvent>
#include <QDataStream>
#include <QIcon>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include "ui/BRNSaveDefaultsPanel.h"
#include "ui/ClipTableView.h"
#include "ui/ThumbnailCollectionView.h"
#include "ui_FenloMainWindow.h"

// The icon lives in this static library's resources, which a program linking
// the library must register once (at global scope, as the macro declares).
static void registerResources() {
  static const bool registered = [] {
    Q_INIT_RESOURCE(fenlo);
    return true;
  }();
  (void)registered;
}

QIcon FenloMainWindow::applicationIcon() {
  registerResources();
  QIcon icon;
  for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
    icon.addFile(QStringLiteral(":/fenlo/fenlo-%1.png").arg(size), QSize(size, size));
  return icon;
}

FenloMainWindow::FenloMainWindow(QWidget* parent) : QMainWindow(parent), ui_(std::make_unique<Ui::FenloMainWindow>()) {
  ui_->setupUi(this);
  setWindowIcon(applicationIcon());
  ui_->splitter->setStretchFactor(1, 1);
  ui_->splitter->setSizes({260, 840});
  ui_->tableLoadedFiles->viewport()->installEventFilter(this);
  ui_->tableLoadedFiles->viewport()->setAcceptDrops(true);
}

FenloMainWindow::~FenloMainWindow() = default;

QListView* FenloMainWindow::tableLoadedFiles() const { return ui_->tableLoadedFiles; }
QStackedWidget* FenloMainWindow::viewVideoList() const { return ui_->viewVideoList; }
ClipTableView* FenloMainWindow::tableItemListView() const { return ui_->tableItemListView; }
ThumbnailCollectionView* FenloMainWindow::collectionThumbnails() const { return ui_->collectionThumbnails; }

bool FenloMainWindow::dragCarriesLocalFiles(const QList<QUrl>& urls) {
  for (const QUrl& url : urls)
    if (url.isLocalFile()) return true;
  return false;
}

QString FenloMainWindow::savedLayout() const {
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  out << saveGeometry() << ui_->splitter->saveState();
  return QString::fromLatin1(bytes.toBase64());
}

void FenloMainWindow::restoreLayout(const QString& layout) {
  if (layout.isEmpty()) return;
  const QByteArray bytes = QByteArray::fromBase64(layout.toLatin1());
  QDataStream in(bytes);
  QByteArray geometry;
  QByteArray split;
  in >> geometry >> split;
  if (in.status() != QDataStream::Ok) return;
  restoreGeometry(geometry);
  ui_->splitter->restoreState(split);
}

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
      // Offered as a copy, for any row; a drag of web addresses alone is
      // refused while it hovers (no copy cursor).
      auto* drag = static_cast<QDropEvent*>(event);
      if (drag->mimeData()->hasUrls() && dragCarriesLocalFiles(drag->mimeData()->urls())) {
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
      } else {
        drag->ignore();
      }
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      const QList<QUrl> urls = drop->mimeData()->hasUrls() ? drop->mimeData()->urls() : QList<QUrl>();
      if (!urls.isEmpty() && dropHandler_ && dropHandler_(urls)) {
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
