#include "ui/ThumbnailItemModel.h"

#include "util/ImageFiles.h"

#include <QIcon>
#include <QPixmap>

ThumbnailItemModel::ThumbnailItemModel(QObject* parent) : QAbstractTableModel(parent), posters_(400) {}

int ThumbnailItemModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int ThumbnailItemModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant ThumbnailItemModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size()) return {};
  const ThumbnailRow& row = rows_.at(index.row());
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
    switch (index.column()) {
      case Name: return row.title;
      case Size: return row.size;
      case Created: return row.created;
      default: return {};
    }
  }
  if (role == Qt::DecorationRole && index.column() == Name && !row.imagePath.isEmpty()) {
    // An icon, so that each view draws the poster at its own icon size.
    if (QIcon* cached = posters_.object(row.imagePath)) return *cached;
    const QImage image = ImageFiles::read(row.imagePath);
    if (image.isNull()) return {};
    const QIcon icon(QPixmap::fromImage(image));
    posters_.insert(row.imagePath, new QIcon(icon));
    return icon;
  }
  return {};
}

QVariant ThumbnailItemModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  static const char* const titles[] = {"Name", "Size", "Created"};
  return section >= 0 && section < ColumnCount ? QString::fromLatin1(titles[section]) : QVariant();
}

Qt::ItemFlags ThumbnailItemModel::flags(const QModelIndex& index) const {
  // The list view's columns are never editable.
  return QAbstractTableModel::flags(index) & ~Qt::ItemIsEditable;
}

void ThumbnailItemModel::setRows(const QList<ThumbnailRow>& rows) {
  beginResetModel();
  rows_ = rows;
  posters_.clear();
  endResetModel();
}
