#pragma once

#include <QAbstractTableModel>
#include <QCache>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QString>

// One clip as the two clip views show it.
struct ThumbnailRow {
  QString title;      // the clip's name
  QString size;       // display size
  QString created;    // display creation date
  QString imagePath;  // poster file, "" when none
};

// The clips of the group on show, in order: column 0 (name, with the poster
// as its decoration) feeds the icon view, all columns the list view. Posters
// are read from disk when a row is first drawn and kept in a small cache.
class ThumbnailItemModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { Name, Size, Created, ColumnCount };

  explicit ThumbnailItemModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  void setRows(const QList<ThumbnailRow>& rows);
  const QList<ThumbnailRow>& rows() const { return rows_; }

 private:
  QList<ThumbnailRow> rows_;
  mutable QCache<QString, QIcon> posters_;
};
