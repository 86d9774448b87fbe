#pragma once

#include <QImage>
#include <QString>
#include <QStyledItemDelegate>
#include <QVariant>

#include <optional>

// Answers the data of a group row for the cell that draws it; the element is
// the row's represented object.
class ImageTextCellDataDelegate {
 public:
  virtual ~ImageTextCellDataDelegate() = default;
  virtual std::optional<QString> primaryTextForCell(const QVariant& element) const = 0;
  virtual std::optional<QString> secondaryTextForCell(const QVariant& element) const = 0;
  virtual std::optional<QImage> iconForCell(const QVariant& element) const = 0;
};

// Draws one row of the group list: the icon in a square at the left, the
// primary text at 13 points and the secondary text at 10 points beside it.
class ImageTextCell : public QStyledItemDelegate {
  Q_OBJECT

 public:
  // The role under which a row model keeps the row's represented object.
  static constexpr int RepObjectRole = Qt::UserRole + 1;

  explicit ImageTextCell(QObject* parent = nullptr) : QStyledItemDelegate(parent) {}

  void setDataDelegate(const ImageTextCellDataDelegate* delegate) { delegate_ = delegate; }
  const ImageTextCellDataDelegate* dataDelegate() const { return delegate_; }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  const ImageTextCellDataDelegate* delegate_ = nullptr;
};
