/*
 * Paints a list row in two layers. The style first draws an item without text or icon, which gives
 * the row its background and selection; then the data delegate is asked for primary text,
 * secondary text and icon, using the value the model keeps under RepObjectRole. A part the
 * delegate does not supply is left out, and without a delegate the row stays blank. Paint derives
 * its geometry from the row height, which sizeHint asks to be 48.
 */
#include "ui/ImageTextCell.h"

#include <QApplication>
#include <QPainter>

void ImageTextCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QStyleOptionViewItem background = option;
  initStyleOption(&background, index);
  // initStyleOption has just filled these from the model; left in place, the style would draw them
  // beneath the delegate's own.
  background.text.clear();
  background.icon = QIcon();
  QStyle* style = option.widget ? option.widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &background, painter, option.widget);
  if (delegate_ == nullptr) return;

  const QVariant element = index.data(RepObjectRole);
  const QRect frame = option.rect;
  const int h = frame.height();
  const bool highlighted = (option.state & QStyle::State_Selected) != 0;
  const QColor primaryColour = option.palette.color(highlighted ? QPalette::HighlightedText : QPalette::Text);
  const QColor secondaryColour =
      highlighted ? option.palette.color(QPalette::HighlightedText) : option.palette.color(QPalette::Disabled, QPalette::Text);

  painter->save();
  // In a 48 pixel row the icon square spans 5 to 47, so text starting at 58 clears it.
  const int textX = frame.x() + h + 10;
  if (const auto primary = delegate_->primaryTextForCell(element)) {
    QFont font = option.font;
    font.setPointSize(13);
    painter->setFont(font);
    painter->setPen(primaryColour);
    painter->drawText(QRect(textX, frame.y(), frame.width() - h - 10, h / 2), Qt::AlignLeft | Qt::AlignVCenter, *primary);
  }
  if (const auto secondary = delegate_->secondaryTextForCell(element)) {
    QFont font = option.font;
    font.setPointSize(10);
    painter->setFont(font);
    painter->setPen(secondaryColour);
    painter->drawText(QRect(textX, frame.y() + h / 2, frame.width() - h - 10, h / 2), Qt::AlignLeft | Qt::AlignVCenter,
                      *secondary);
  }
  if (const auto icon = delegate_->iconForCell(element); icon && !icon->isNull()) {
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    const QRect square(frame.x() + 5, frame.y() + 3, h - 6, h - 6);
    // A 160x90 icon in the 42x42 square becomes 42x23 and is then moved down 9 pixels to sit
    // centred.
    const QSize fitted = icon->size().scaled(square.size(), Qt::KeepAspectRatio);
    const QRect target(square.x() + (square.width() - fitted.width()) / 2,
                       square.y() + (square.height() - fitted.height()) / 2, fitted.width(), fitted.height());
    painter->drawImage(target, *icon);
  }
  painter->restore();
}

QSize ImageTextCell::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QSize size = QStyledItemDelegate::sizeHint(option, index);
  size.setHeight(48);
  return size;
}
