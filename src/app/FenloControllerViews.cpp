// The main window's views as far as the library needs them: the group list,
// the clips of the group on show, the clip view choice and dropped paths.
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QListView>
#include <QProgressDialog>
#include <QStackedWidget>
#include <QTableView>

#include "app/FenloController.h"
#include "app/FenloMainWindow.h"
#include "library/FenloPreferences.h"
#include "library/PathText.h"
#include "base/Diagnostics.h"
#include "base/MainThread.h"
#include "base/UserDefaults.h"
#include "library/GroupLibrary.h"
#include "ui/CellListModel.h"
#include "util/ImageFiles.h"
#include "ui/ThumbnailItemModel.h"
#include "ui_FenloMainWindow.h"

void FenloController::setDelegates() {
  FenloMainWindow* window = windowMain_.get();
  controllerCells_ = new CellListModel(this);
  controllerThumbnail_ = new ThumbnailItemModel(this);
  groupCell_ = new ImageTextCell(this);
  groupCell_->setDataDelegate(this);
  window->tableLoadedFiles()->setModel(controllerCells_);
  window->tableLoadedFiles()->setItemDelegate(groupCell_);
  window->tableItemListView()->setModel(controllerThumbnail_);
  window->tableItemListView()->setEditTriggers(QAbstractItemView::NoEditTriggers);
  window->tableItemListView()->horizontalHeader()->setSectionResizeMode(ThumbnailItemModel::Name, QHeaderView::Stretch);
  window->collectionThumbnails()->setModel(controllerThumbnail_);
  window->collectionThumbnails()->setModelColumn(ThumbnailItemModel::Name);

  connect(window->tableLoadedFiles(), &QListView::clicked, this, [this](const QModelIndex& index) {
    tableViewClicked(index.isValid() ? index.row() : -1);
  });
  Ui::FenloMainWindow& ui = window->ui();
  connect(ui.actionImport, &QAction::triggered, this, &FenloController::importMovieFiles);
  connect(ui.actionReload, &QAction::triggered, this, &FenloController::refreshMovieGroups);
  connect(ui.actionRemove, &QAction::triggered, this, &FenloController::removeMovieFiles);
  connect(ui.actionQuit, &QAction::triggered, window, &QWidget::close);
  connect(ui.actionAbout, &QAction::triggered, this, &FenloController::showAbout);
  connect(ui.actionCheckForUpdates, &QAction::triggered, this, &FenloController::checkForUpdates);
  connect(ui.actionIconView, &QAction::triggered, this, [this] {
    userDefaults_->setObject(1, FenloPreferences::kItemViewIndex);
    changeVisibleItemListView();
  });
  connect(ui.actionListView, &QAction::triggered, this, [this] {
    userDefaults_->setObject(0, FenloPreferences::kItemViewIndex);
    changeVisibleItemListView();
  });
}

MovieGroupPtr FenloController::groupForElement(const QVariant& element) const {
  const MovieGroupPtr wanted = element.value<MovieGroupPtr>();
  for (const MovieGroupPtr& group : movieGroups())
    if (group == wanted) return group;
  return nullptr;
}

std::optional<QString> FenloController::primaryTextForCell(const QVariant& element) const {
  const MovieGroupPtr group = groupForElement(element);
  if (!group) return std::nullopt;
  return group->groupTitle();
}

std::optional<QString> FenloController::secondaryTextForCell(const QVariant& element) const {
  const MovieGroupPtr group = groupForElement(element);
  if (!group) return std::nullopt;
  return QStringLiteral("%1 files").arg(group->numberOfMovies());
}

std::optional<QImage> FenloController::iconForCell(const QVariant& element) const {
  const MovieGroupPtr group = groupForElement(element);
  if (!group) return std::nullopt;
  const QString path = group->groupImagePath();
  if (path.isEmpty()) return std::nullopt;
  if (QImage* cached = groupIcons_.object(path)) return *cached;
  const QImage image = ImageFiles::read(path);
  if (image.isNull()) return std::nullopt;
  groupIcons_.insert(path, new QImage(image));
  return image;
}

void FenloController::addImageCellToTableRepresentingGroup(const MovieGroupPtr& group) {
  if (controllerCells_) controllerCells_->appendObject(QVariant::fromValue(group));
}

void FenloController::loadCellsForMovieGroupsInArray(const MovieGroupList& groups) {
  if (!controllerCells_) return;
  QVariantList rows;
  for (const MovieGroupPtr& group : groups) rows.append(QVariant::fromValue(group));
  controllerCells_->setObjects(rows);
}

void FenloController::reloadGroupList() {
  if (controllerCells_) controllerCells_->refresh();
}

void FenloController::setThumbnailItems(const MovieThumbnailList& items) {
  {
    std::lock_guard<std::recursive_mutex> locker(lockThumbnails_);
    thumbnailItems_ = items;
  }
  if (!controllerThumbnail_) return;
  QList<ThumbnailRow> rows;
  rows.reserve(items.size());
  for (const MovieThumbnailPtr& item : items)
    rows.append({item->movieTag(), item->movieSize(), item->creationDate(), item->imagePath()});
  controllerThumbnail_->setRows(rows);
}

MovieThumbnailList FenloController::thumbnailItems() const {
  std::lock_guard<std::recursive_mutex> locker(lockThumbnails_);
  return thumbnailItems_;
}

void FenloController::loadMovieGroup(const MovieGroupPtr& group) {
  MainThread::runAndWait([this, group] {
    setThumbnailItems({});
    MovieThumbnailList movies;
    library_->setLoadedGroup(group);
    if (group) movies = group->groupMovies();
    setThumbnailItems(movies);
    reloadGroupList();
    // The group on show is the selected row of the group list.
    if (windowMain_ && controllerCells_) {
      QListView* list = windowMain_->tableLoadedFiles();
      int row = -1;
      for (int r = 0; group && r < controllerCells_->rowCount(); ++r)
        if (controllerCells_->objectAt(r).value<MovieGroupPtr>() == group) row = r;
      if (row >= 0) {
        list->setCurrentIndex(controllerCells_->index(row));
      } else {
        list->clearSelection();
      }
    }
  });
}

void FenloController::tableViewClicked(int row) {
  if (row < 0) return;
  MovieGroupPtr group;
  const MovieGroupList groups = movieGroups();
  if (row < groups.size()) group = groups.at(row);
  if (group) loadMovieGroup(group);
}

void FenloController::loadItemViewForIndex(qint64 index) {
  if (!windowMain_) return;
  QStackedWidget* stack = windowMain_->viewVideoList();
  QWidget* view = index == 0 ? static_cast<QWidget*>(windowMain_->tableItemListView())
                             : static_cast<QWidget*>(windowMain_->collectionThumbnails());
  stack->setCurrentWidget(view);
  windowMain_->ui().actionListView->setChecked(index == 0);
  windowMain_->ui().actionIconView->setChecked(index != 0);
}

void FenloController::changeVisibleItemListView() {
  loadItemViewForIndex(userDefaults_->integerForKey(FenloPreferences::kItemViewIndex));
}

void FenloController::registerTablesForDragAndDrop() {
  if (!windowMain_) return;
  // One import per dropped path, without a progress panel.
  windowMain_->setDropHandler([this](const QStringList& paths) {
    for (const QString& path : paths) startDetached([this, path] { createGroupForItemAtPath(path, false); });
    return !paths.isEmpty();
  });
}

int FenloController::selectedGroupRow() const {
  if (!windowMain_) return -1;
  const QModelIndex current = windowMain_->tableLoadedFiles()->currentIndex();
  const QItemSelectionModel* selection = windowMain_->tableLoadedFiles()->selectionModel();
  if (!current.isValid() || selection == nullptr || !selection->isSelected(current)) return -1;
  return current.row();
}

void FenloController::beginImportProgress(const QString& path) {
  if (!windowMain_) return;
  if (!panelLoadVideoGroup_) {
    panelLoadVideoGroup_ = new QProgressDialog(windowMain_.get());
    panelLoadVideoGroup_->setWindowTitle(QStringLiteral("Importing"));
    panelLoadVideoGroup_->setRange(0, 0);  // indeterminate
    panelLoadVideoGroup_->setCancelButton(nullptr);
    panelLoadVideoGroup_->setModal(false);
    panelLoadVideoGroup_->setWindowModality(Qt::NonModal);
    panelLoadVideoGroup_->setMinimumDuration(0);
    panelLoadVideoGroup_->setAutoReset(false);
    panelLoadVideoGroup_->setAutoClose(false);
  }
  ++activeImports_;
  panelLoadVideoGroup_->setLabelText(PathText::lastPathComponent(path));
  panelLoadVideoGroup_->show();
}

void FenloController::endImportProgress() {
  if (activeImports_ > 0) --activeImports_;
  if (activeImports_ == 0 && panelLoadVideoGroup_) panelLoadVideoGroup_->hide();
}
