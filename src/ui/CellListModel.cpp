#include "ui/CellListModel.h"

#include "ui/ImageTextCell.h"

int CellListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant CellListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size()) return {};
  if (role == ImageTextCell::RepObjectRole) return rows_.at(index.row());
  if (role == Qt::ToolTipRole && toolTips_) {
    const QString tip = toolTips_(rows_.at(index.row()));
    return tip.isEmpty() ? QVariant() : QVariant(tip);
  }
  return {};
}

Qt::ItemFlags CellListModel::flags(const QModelIndex& index) const {
  return QAbstractListModel::flags(index) | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

QMimeData* CellListModel::mimeData(const QModelIndexList& /*indexes*/) const { return new QMimeData(); }

void CellListModel::appendObject(const QVariant& repObject) {
  const int row = int(rows_.size());
  beginInsertRows(QModelIndex(), row, row);
  rows_.append(repObject);
  endInsertRows();
}

void CellListModel::setObjects(const QVariantList& repObjects) {
  beginResetModel();
  rows_ = repObjects;
  endResetModel();
}

QVariant CellListModel::objectAt(int row) const { return row >= 0 && row < rows_.size() ? rows_.at(row) : QVariant(); }

void CellListModel::refresh() {
  if (!rows_.isEmpty()) Q_EMIT dataChanged(index(0), index(int(rows_.size()) - 1));
}
