/*
 * Paints the scrubber from five small track images made once in the constructor. draw() stretches
 * the one-pixel centre tiles on either side of the knob and puts the knob on top. knobCentre and
 * fractionAt are inverses up to rounding and must keep the same half-knob inset, or the knob would
 * jump away from a click.
 */
#include "player/BRNQTVideoSliderCell.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kTrackHeight = 6;
constexpr int kCapWidth = 3;

// One piece of the track: a cap (rounded on one side) or a centre tile.
QImage trackPiece(const QColor& colour, int width, int roundSide) {
  QImage image(width, kTrackHeight, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, and the corners outside the rounding stay unpainted.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  if (roundSide == 0) {
    painter.drawRect(image.rect());
  } else {
    // Twice the image's width, so only one rounded end falls inside: a right cap 3 wide uses x -3
    // to 3 and loses its left half.
    const QRectF round(roundSide < 0 ? 0 : -width, 0, 2 * width, kTrackHeight);
    painter.drawRoundedRect(round, width, kTrackHeight / 2.0);
  }
  return image;
}

const QColor kIndexed(70, 140, 230);
const QColor kUnindexed(90, 90, 90);

}  // namespace

BRNQTVideoSliderCell::BRNQTVideoSliderCell()
    : _lImage(trackPiece(kIndexed, kCapWidth, -1)),
      _cImage(trackPiece(kIndexed, 1, 0)),
      _rImage(trackPiece(kIndexed, kCapWidth, 1)),
      _ucImage(trackPiece(kUnindexed, 1, 0)),
      _urImage(trackPiece(kUnindexed, kCapWidth, 1)) {}

int BRNQTVideoSliderCell::knobCentre(const QRect& bounds, double fraction) const {
  const double half = _knobSize / 2.0;
  // For bounds from 0, 110 wide, the 10 pixel knob travels 100, so fraction 0.5 gives 5 + 50 = 55.
  const double span = std::max(0.0, bounds.width() - 2 * half);
  return static_cast<int>(std::lround(bounds.left() + half + std::clamp(fraction, 0.0, 1.0) * span));
}

double BRNQTVideoSliderCell::fractionAt(const QRect& bounds, int x) const {
  const double half = _knobSize / 2.0;
  const double span = bounds.width() - 2 * half;
  // Bounds no wider than the knob leave it no travel to divide by.
  if (span <= 0) return 0.0;
  return std::clamp((x - bounds.left() - half) / span, 0.0, 1.0);
}

void BRNQTVideoSliderCell::draw(QPainter& painter, const QRect& bounds, double fraction, bool enabled) const {
  painter.save();
  painter.setOpacity(enabled ? 1.0 : 0.5);
  const int y = bounds.center().y() - kTrackHeight / 2;
  const int left = bounds.left();
  // QRect::right() is the last pixel inside, so one more gives the end.
  const int right = bounds.right() + 1;
  const int knob = knobCentre(bounds, fraction);
  painter.drawImage(QPoint(left, y), _lImage);
  const int centreStart = left + kCapWidth;
  const int centreEnd = right - kCapWidth;
  // Keeps the split between the caps: at 110 wide and fraction 1, the knob is at 105 and the last
  // unfilled pixels, 105 to 107, lie under it.
  const int split = std::clamp(knob, centreStart, centreEnd);
  painter.drawImage(QRect(centreStart, y, split - centreStart, kTrackHeight), _cImage);
  painter.drawImage(QRect(split, y, centreEnd - split, kTrackHeight), _ucImage);
  painter.drawImage(QPoint(centreEnd, y), fraction >= 1.0 ? _rImage : _urImage);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(40, 40, 40), 1));
  painter.setBrush(QColor(235, 235, 235));
  painter.drawEllipse(QPointF(knob, bounds.center().y() + 0.5), _knobSize / 2.0, _knobSize / 2.0);
  painter.restore();
}
