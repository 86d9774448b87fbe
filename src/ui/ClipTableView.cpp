#include "ui/ClipTableView.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSortFilterProxyModel>

#include "ui/ClipNameDelegate.h"
#include "ui/ThumbnailItemModel.h"

ClipTableView::ClipTableView(QWidget* parent) : QTableView(parent), sort_(new QSortFilterProxyModel(this)) {
  sort_->setSortRole(ThumbnailItemModel::SortRole);
  sort_->setDynamicSortFilter(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  // Tab leaves the list for the next pane.
  setTabKeyNavigation(false);
  setSortingEnabled(true);
  horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  horizontalHeader()->setSortIndicatorClearable(true);
  setItemDelegateForColumn(ThumbnailItemModel::Name, new ClipNameDelegate(this));
  // A row tall enough for the small poster beside the name.
  setIconSize(QSize(48, 27));
  verticalHeader()->setDefaultSectionSize(31);
}

void ClipTableView::setClipModel(QAbstractItemModel* model) {
  sort_->setSourceModel(model);
  QTableView::setModel(sort_);
  // Unsorted at first: the clip list's own order.
  sort_->sort(-1);
}

int ClipTableView::sourceRow(const QModelIndex& viewIndex) const {
  if (!viewIndex.isValid()) return -1;
  return sort_->mapToSource(viewIndex).row();
}

QModelIndex ClipTableView::viewIndexForSourceRow(int row) const {
  if (sort_->sourceModel() == nullptr) return {};
  return sort_->mapFromSource(sort_->sourceModel()->index(row, 0));
}

QList<int> ClipTableView::selectedSourceRows() const {
  QList<int> rows;
  if (selectionModel() == nullptr) return rows;
  for (const QModelIndex& index : selectionModel()->selectedRows()) rows.append(sourceRow(index));
  return rows;
}

void ClipTableView::selectSourceRows(const QList<int>& rows) {
  if (selectionModel() == nullptr) return;
  selectionModel()->clearSelection();
  for (int row : rows) {
    const QModelIndex index = viewIndexForSourceRow(row);
    if (!index.isValid()) continue;
    selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
  }
}

void ClipTableView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    const QModelIndex current = currentIndex();
    if (current.isValid()) Q_EMIT clipActivated(sourceRow(current));
    event->accept();
    return;
  }
  QTableView::keyPressEvent(event);
}

void ClipTableView::mouseDoubleClickEvent(QMouseEvent* event) {
  QTableView::mouseDoubleClickEvent(event);
  // The clicked row, or -1 for the empty area below the rows.
  Q_EMIT clipDoubleClicked(sourceRow(indexAt(event->position().toPoint())));
}
