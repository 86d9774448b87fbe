#pragma once

#include <QTableView>

class QSortFilterProxyModel;

// The list view of the clips: one row per clip with the fact columns,
// sortable by a click on a header. The rows it reports are those of the clip
// model (the clip's index in the clip list), whatever the sort order.
// Return or Enter asks to load the current clip.
class ClipTableView : public QTableView {
  Q_OBJECT

 public:
  explicit ClipTableView(QWidget* parent = nullptr);

  // Shows `model` through a sorting proxy.
  void setClipModel(QAbstractItemModel* model);
  QSortFilterProxyModel* sortModel() const { return sort_; }
  // The clip model's row of a view index (-1 when none).
  int sourceRow(const QModelIndex& viewIndex) const;
  // The view index showing a clip model row.
  QModelIndex viewIndexForSourceRow(int row) const;
  // The clip model rows selected, in view order.
  QList<int> selectedSourceRows() const;
  void selectSourceRows(const QList<int>& rows);

 Q_SIGNALS:
  void clipActivated(int sourceRow);
  void clipDoubleClicked(int sourceRow);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  QSortFilterProxyModel* sort_;
};
