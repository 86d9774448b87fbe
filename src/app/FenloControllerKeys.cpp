// The main window's keys and conventions: the group list's order, Delete
// asks before a group leaves the library, Space plays and pauses the chosen clip, Escape and Ctrl+W
// close the window in front, the metadata window follows the selection, and
// the keyboard focus starts in the group list.
#include <QAction>
#include <QItemSelectionModel>
#include <QListView>
#include <QShortcut>
#include <QStackedWidget>

#include "app/FenloController.h"
#include "app/FenloMainWindow.h"
#include "library/GroupLibrary.h"
#include "ui/AlertPanel.h"
#include "ui/CellListModel.h"
#include "ui/BRNMetadataWindowController.h"
#include "ui/ClipTableView.h"
#include "ui/FrontWindowCloser.h"
#include "ui/ThumbnailCollectionView.h"
#include "ui/ThumbnailItemModel.h"
#include "ui_FenloMainWindow.h"

const QString FenloController::kRemoveGroupTitle = QStringLiteral("Remove Group");
const QString FenloController::kFilesLeftOutTitle = QStringLiteral("Files Left Out");

void FenloController::setUpWindowKeys() {
  FenloMainWindow* window = windowMain_.get();
  new FrontWindowCloser(window, window);
  connect(window->ui().actionSortGroupsByName, &QAction::triggered, this, &FenloController::sortGroupsByName);
  connect(window->ui().actionSortGroupsByDate, &QAction::triggered, this, &FenloController::sortGroupsByDate);
  connect(window->ui().actionFilesLeftOut, &QAction::triggered, this, &FenloController::showFilesLeftOut);
  // The group row's tooltip names what was left out, and why.
  controllerCells_->setToolTipSource([this](const QVariant& element) { return leftOutText(groupForElement(element)); });

  // Space from anywhere in the main window but a text field.
  auto* space = new QShortcut(QKeySequence(Qt::Key_Space), window, nullptr, nullptr, Qt::WindowShortcut);
  connect(space, &QShortcut::activated, this, &FenloController::playPauseChosenClip);

  // The metadata window, while open, shows the clip selected in either view.
  const auto follow = [this] {
    if (metadataWindow_ == nullptr || !metadataWindow_->isVisible()) return;
    const QList<int> rows = selectedClipIndexes();
    if (rows.isEmpty()) return;
    const MovieThumbnailList items = thumbnailItems();
    if (rows.first() < 0 || rows.first() >= items.size()) return;
    if (items.at(rows.first())->movieFilePath() != metadataWindow_->clipPath()) showMetadataForClipAtIndex(rows.first());
  };
  for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(window->tableItemListView()),
                                  static_cast<QAbstractItemView*>(window->collectionThumbnails())})
    if (view->selectionModel() != nullptr)
      connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this, follow);

  // The keyboard starts in the group list, on a row, so that the first key
  // press is seen to land somewhere.
  QListView* groups = window->tableLoadedFiles();
  window->setFocusProxy(nullptr);
  groups->setFocusPolicy(Qt::StrongFocus);
  groups->setFocus(Qt::OtherFocusReason);
}

void FenloController::focusGroupList() {
  if (!windowMain_) return;
  QListView* groups = windowMain_->tableLoadedFiles();
  if (!groups->currentIndex().isValid() && groups->model() != nullptr && groups->model()->rowCount() > 0)
    groups->setCurrentIndex(groups->model()->index(0, 0));
  groups->setFocus(Qt::OtherFocusReason);
}

void FenloController::playPauseChosenClip() {
  const QList<int> rows = selectedClipIndexes();
  const MovieThumbnailList items = thumbnailItems();
  const QString selected =
      !rows.isEmpty() && rows.first() >= 0 && rows.first() < items.size() ? items.at(rows.first())->movieFilePath() : QString();
  // The clip in the player goes on or stops; a different clip chosen in the
  // window is loaded (and so played) first.
  if (!selected.isEmpty() && selected != chosenClipPath_) {
    loadMovieAtIndex(rows.first());
    return;
  }
  if (chosenClipPath_.isEmpty()) return;
  playPause();
}

bool FenloController::confirmRemovingGroup(const MovieGroupPtr& group) {
  if (!group) return false;
  const QString message =
      QStringLiteral("Remove “%1” from the library?\nIts posters are deleted; the files on the card or in the folder "
                     "are not touched.")
          .arg(group->groupTitle());
  const QString answer =
      AlertPanel::run(windowMain_.get(), {kRemoveGroupTitle, message, {QStringLiteral("Remove"), QStringLiteral("Cancel")}},
                      options_.alertChoice);
  return answer == QLatin1String("Remove");
}

void FenloController::sortGroupsByName() {
  library_->sortGroups(GroupLibrary::GroupOrder::Title);
  showGroupsInLibraryOrder();
}

void FenloController::sortGroupsByDate() {
  library_->sortGroups(GroupLibrary::GroupOrder::DateAdded);
  showGroupsInLibraryOrder();
}

void FenloController::showGroupsInLibraryOrder() {
  loadCellsForMovieGroupsInArray(movieGroups());
  // The group on show stays the current row.
  if (windowMain_ && controllerCells_) {
    const MovieGroupPtr shown = loadedGroup();
    for (int r = 0; shown && r < controllerCells_->rowCount(); ++r)
      if (controllerCells_->objectAt(r).value<MovieGroupPtr>() == shown)
        windowMain_->tableLoadedFiles()->setCurrentIndex(controllerCells_->index(r));
  }
}

QString FenloController::leftOutText(const MovieGroupPtr& group) const {
  if (!group) return {};
  QStringList lines;
  if (group->rootPathAbsent()) lines << QStringLiteral("The card is not there (removed or moved): %1").arg(group->rootPath());
  const QStringList left = group->leftOut();
  if (!left.isEmpty()) {
    lines << QStringLiteral("%1 %2 left out:").arg(left.size()).arg(left.size() == 1 ? "file" : "files");
    // Paths below the root are named from it.
    for (const QString& line : left)
      lines << (line.startsWith(group->rootPath() + QLatin1Char('/')) ? line.mid(group->rootPath().size() + 1) : line);
  }
  return lines.join(QLatin1Char('\n'));
}

void FenloController::showFilesLeftOut() {
  const int row = selectedGroupRow();
  const MovieGroupPtr group = row >= 0 ? library_->groupAtIndex(row) : loadedGroup();
  if (!group) {
    alert(QStringLiteral("No Item Selected"), QStringLiteral("Please select an item and try again"));
    return;
  }
  const QString text = leftOutText(group);
  alert(kFilesLeftOutTitle, text.isEmpty() ? QStringLiteral("Nothing at %1 was left out.").arg(group->rootPath()) : text);
}
