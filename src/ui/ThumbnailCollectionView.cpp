/*
 * Shows clips in a list view but applies its own click rule in place of Qt's. Each clip touched
 * gets a ThumbnailView in views_, which holds its selected state; the selection model is kept in
 * step with it so that Qt's painting and keyboard handling agree. Mouse presses go through click,
 * while arrow keys let QListView find the target and then pass it to selectOnly. Separately,
 * scrolling, resizing and model resets queue a prefetch that tells the poster cache which rows are
 * wanted, nearest first.
 */
#include "ui/ThumbnailCollectionView.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

#include "ui/PosterCache.h"
#include "ui/ThumbnailDelegate.h"
#include "ui/ThumbnailItemModel.h"

namespace {

// Counts from the first call and is not disturbed by changes to the system time.
qint64 monotonicMs() {
  static QElapsedTimer timer = [] {
    QElapsedTimer started;
    started.start();
    return started;
  }();
  return timer.elapsed();
}

}  // namespace

ThumbnailCollectionView::ThumbnailCollectionView(QWidget* parent) : QListView(parent), clock_(&monotonicMs) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  setDragEnabled(false);
}

ThumbnailCollectionView::~ThumbnailCollectionView() = default;

void ThumbnailCollectionView::setClock(Clock clock) { clock_ = clock ? std::move(clock) : Clock(&monotonicMs); }

void ThumbnailCollectionView::setModel(QAbstractItemModel* model) {
  // Must come before the base call: afterwards model() would be the new one, and its fresh
  // connections would be cut.
  if (this->model() != nullptr) disconnect(this->model(), nullptr, this, nullptr);
  QListView::setModel(model);
  forgetViews();
  if (model == nullptr) return;
  // A rebuilt clip list has new indexes: the click states of the old go.
  connect(model, &QAbstractItemModel::modelReset, this, [this] {
    forgetViews();
    schedulePrefetch();
  });
  connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { forgetViews(); });
}

void ThumbnailCollectionView::forgetViews() {
  // A reset or a removal turns the persistent indexes of the lost rows invalid, which is how their
  // entries are recognised. Entries of surviving rows stay and follow their rows.
  views_.erase(std::remove_if(views_.begin(), views_.end(), [](const auto& entry) { return !entry.first.isValid(); }),
               views_.end());
}

ThumbnailView& ThumbnailCollectionView::viewFor(const QModelIndex& index) {
  // Entries are keyed by the model column, so an index from another column of the same row finds
  // the same state. An unknown clip gets a new, default entry.
  const QModelIndex key = index.siblingAtColumn(modelColumn());
  for (auto& entry : views_)
    if (entry.first == key) return entry.second;
  views_.emplace_back(QPersistentModelIndex(key), ThumbnailView());
  return views_.back().second;
}

const ThumbnailView* ThumbnailCollectionView::thumbnailView(const QModelIndex& index) const {
  const QModelIndex key = index.siblingAtColumn(modelColumn());
  for (const auto& entry : views_)
    if (entry.first == key) return &entry.second;
  // Null means the clip has no state yet; a lookup here does not create one, unlike viewFor.
  return nullptr;
}

bool ThumbnailCollectionView::isItemSelected(const QModelIndex& index) const {
  const ThumbnailView* view = thumbnailView(index);
  return view != nullptr && view->isSelected();
}

void ThumbnailCollectionView::setItemSelected(const QModelIndex& index, bool selected) {
  if (!index.isValid()) return;
  // The entry in views_ is what selectedItems reads, so it is set even when there is no selection
  // model.
  viewFor(index).setIsSelected(selected);
  // The selection model follows, so that keyboard moves start from here.
  if (selectionModel() != nullptr)
    selectionModel()->select(index, selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
  viewport()->update(visualRect(index));
}

void ThumbnailCollectionView::selectOnly(const QModelIndex& index) {
  for (auto& entry : views_) {
    // The target is passed over here, as setItemSelected deals with it below.
    if (!entry.first.isValid() || !entry.second.isSelected() || entry.first == index.siblingAtColumn(modelColumn())) continue;
    entry.second.setIsSelected(false);
    viewport()->update(visualRect(entry.first));
  }
  // Also drops the target from the selection model, so selecting it has to come after. With an
  // invalid index the method ends here with nothing selected.
  if (selectionModel() != nullptr) selectionModel()->clearSelection();
  if (index.isValid()) {
    setItemSelected(index, true);
    if (selectionModel() != nullptr) selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
  }
}

QModelIndexList ThumbnailCollectionView::selectedItems() const {
  QModelIndexList selected;
  for (const auto& entry : views_)
    if (entry.first.isValid() && entry.second.isSelected()) selected.append(entry.first);
  // Entries stand in the order the clips were first touched, so they are sorted to give row order.
  std::sort(selected.begin(), selected.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  return selected;
}

QModelIndex ThumbnailCollectionView::selectedItem() const {
  const QModelIndexList selected = selectedItems();
  return selected.isEmpty() ? QModelIndex() : selected.first();
}

void ThumbnailCollectionView::click(QMouseEvent* event, int clickCount) {
  setFocus(Qt::MouseFocusReason);
  const QModelIndex index = indexAt(event->position().toPoint());
  event->accept();
  // A click on empty space takes the focus and is accepted but leaves the selection alone.
  if (!index.isValid()) return;
  // NoUpdate moves the current index without selecting, since the selection is for mouseDown to
  // decide.
  if (selectionModel() != nullptr) selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
  ThumbnailView& view = viewFor(index);
  // The view gets the click count and the time and updates its own state. An empty answer means
  // there is nothing to report to the delegate.
  const std::optional<int> reported = view.mouseDown(clickCount, clock_());
  // Carries the state mouseDown has just settled over to the selection model and repaints the
  // clip.
  setItemSelected(index, view.isSelected());
  if (reported && thumbnailDelegate_ != nullptr) thumbnailDelegate_->viewSelectedWithEvent(index, event, *reported);
}

// The platform sends the second press of a double click as a double-click
// event: that press carries the click count 2.
void ThumbnailCollectionView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QListView::mousePressEvent(event);
  click(event, 1);
}

void ThumbnailCollectionView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QListView::mouseDoubleClickEvent(event);
  click(event, 2);
}

// Selection is the click rule's alone: no rubber band, no drag.
void ThumbnailCollectionView::mouseMoveEvent(QMouseEvent* event) { event->accept(); }

void ThumbnailCollectionView::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

void ThumbnailCollectionView::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
      const QModelIndex index = selectedItem();
      if (index.isValid()) Q_EMIT clipActivated(index);
      // Accepted even with nothing selected, so the key does not travel on to a parent.
      event->accept();
      return;
    }
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
      if (model() == nullptr || model()->rowCount() == 0) break;
      // From the selected clip, not only the current one, so that a clip the
      // mouse chose is where the keys start.
      const QModelIndex selected = selectedItem();
      if (selected.isValid() && selectionModel() != nullptr)
        selectionModel()->setCurrentIndex(selected, QItemSelectionModel::NoUpdate);
      const QModelIndex before = currentIndex();
      // The base class works out where the key leads from the layout; selectOnly below then makes
      // both selection records match that clip.
      QListView::keyPressEvent(event);
      QModelIndex after = currentIndex();
      // If the key leaves no current clip, the first row is taken; the model is known to have one.
      if (!after.isValid() || (!before.isValid() && after == before)) after = model()->index(0, modelColumn());
      selectOnly(after);
      scrollTo(after);
      return;
    }
    default:
      break;
  }
  QListView::keyPressEvent(event);
}

void ThumbnailCollectionView::scrollContentsBy(int dx, int dy) {
  QListView::scrollContentsBy(dx, dy);
  schedulePrefetch();
}

void ThumbnailCollectionView::resizeEvent(QResizeEvent* event) {
  QListView::resizeEvent(event);
  schedulePrefetch();
}

void ThumbnailCollectionView::schedulePrefetch() {
  // Many scroll or resize steps before the next turn of the event loop share one prefetch.
  if (prefetchQueued_ || posters_ == nullptr) return;
  prefetchQueued_ = true;
  QTimer::singleShot(0, this, [this] {
    // Cleared before the work, so a change that comes during it can queue another.
    prefetchQueued_ = false;
    prefetch();
  });
}

QList<int> ThumbnailCollectionView::wantedRows() const {
  QList<int> rows;
  if (model() == nullptr || model()->rowCount() == 0) return rows;
  const int count = model()->rowCount();
  const QSize cell = gridSize().isValid() ? gridSize() : QSize(100, 100);
  const QRect area = viewport()->rect();
  // The first and last clips on show, found at the corners of the grid.
  int first = count;
  int last = -1;
  // Probes the middle of the top and bottom cells in every column. For 200x150 cells in an 800x600
  // area that is y 75 and 525 at x 100, 300, 500 and 700.
  for (int y : {cell.height() / 2, area.height() - cell.height() / 2}) {
    for (int x = cell.width() / 2; x < std::max(area.width(), cell.width()); x += cell.width()) {
      const QModelIndex index = indexAt(QPoint(x, std::clamp(y, 0, std::max(0, area.height() - 1))));
      if (!index.isValid()) continue;
      first = std::min(first, index.row());
      last = std::max(last, index.row());
    }
  }
  // No probe met a clip, so the range starts from the first row.
  if (last < 0) {
    first = 0;
    last = std::min(count - 1, 0);
  }
  const int perRow = std::max(1, area.width() / std::max(1, cell.width()));
  // One more than fits whole, for a row that shows only in part.
  const int rowsShown = std::max(1, area.height() / std::max(1, cell.height()) + 1);
  // Fills in what the probes may miss. In the 800x600 example there are 4 clips a row and 5 rows,
  // so from first 8 the range reaches at least 27, or the last clip if that comes sooner.
  last = std::max(last, std::min(count - 1, first + perRow * rowsShown - 1));
  // The order is the decoding priority: clips on show, then those after them, then those before
  // them, counted backwards so that the nearest come first.
  for (int r = first; r <= last; ++r) rows.append(r);
  const int margin = perRow * kPrefetchMarginRows;
  for (int r = last + 1; r <= std::min(count - 1, last + margin); ++r) rows.append(r);
  for (int r = first - 1; r >= std::max(0, first - margin); --r) rows.append(r);
  return rows;
}

void ThumbnailCollectionView::prefetch() {
  if (posters_ == nullptr || model() == nullptr) return;
  QStringList paths;
  // A clip without a poster gives an empty path, which the cache skips.
  for (int row : wantedRows()) paths.append(model()->index(row, modelColumn()).data(ThumbnailItemModel::PosterPathRole).toString());
  // Replaces the paths still waiting, so rows scrolled past are no longer decoded ahead of these.
  posters_->prefetch(paths);
}
