#pragma once

#include <QStyledItemDelegate>

// The list view's Name cell: the clip's poster drawn small, at the view's
// icon size with its shape kept, beside the name, rather than at the
// poster's own 256 x 144 cut off by the row.
class ClipNameDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
