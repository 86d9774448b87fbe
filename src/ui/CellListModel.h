#pragma once

#include <QAbstractListModel>
#include <QMimeData>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <functional>

// The rows of the group list: one represented object per row, drawn by an
// ImageTextCell. Rows are appended one at a time or rebuilt whole.
class CellListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  explicit CellListModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // Rows may be dragged out, but the drag carries nothing.
  QStringList mimeTypes() const override { return {}; }
  QMimeData* mimeData(const QModelIndexList& indexes) const override;

  void appendObject(const QVariant& repObject);
  void setObjects(const QVariantList& repObjects);
  QVariant objectAt(int row) const;
  // Redraws every row (titles, counts and images may have changed).
  void refresh();
  // Answers a row's tooltip from its represented object.
  void setToolTipSource(std::function<QString(const QVariant& repObject)> source) { toolTips_ = std::move(source); }

 private:
  QVariantList rows_;
  std::function<QString(const QVariant& repObject)> toolTips_;
};
