#include "ui/ClipNameDelegate.h"

#include <QAbstractItemView>

void ClipNameDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  const auto* view = qobject_cast<const QAbstractItemView*>(option->widget);
  if (view == nullptr || !(option->features & QStyleOptionViewItem::HasDecoration)) return;
  if (view->iconSize().isValid()) option->decorationSize = view->iconSize();
}
