/*
 * Turns mouse positions into playback times and paints the result through the cell. Seconds are
 * stored as whole milliseconds in the slider's integer value; presses and drags share moveToX,
 * which sets the value and then emits userMoved. Set the maximum before the value, since the
 * slider clamps to its range.
 */
#include "player/BRNQTVideoSlider.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <limits>

#include "base/Diagnostics.h"

namespace {
int toMilliseconds(double seconds) {
  // NaN and infinities become 0; the cap below keeps the cast within int, so 3,000,000 s gives
  // 2147483647.
  if (!std::isfinite(seconds) || seconds <= 0) return 0;
  return static_cast<int>(std::min(seconds * 1000.0, double(std::numeric_limits<int>::max())));
}
}  // namespace

BRNQTVideoSlider::BRNQTVideoSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
  setRange(0, 0);
  setFocusPolicy(Qt::NoFocus);
  setMinimumHeight(16);
  setAttribute(Qt::WA_AcceptTouchEvents, false);
}

void BRNQTVideoSlider::setDoubleValue(double seconds) { setValue(toMilliseconds(seconds)); }
void BRNQTVideoSlider::setMaxValue(double seconds) { setRange(0, toMilliseconds(seconds)); }

double BRNQTVideoSlider::fraction() const {
  // An empty range, as before a clip's length is set, counts as the start and avoids dividing by
  // zero.
  return maximum() > minimum() ? double(value() - minimum()) / double(maximum() - minimum()) : 0.0;
}

void BRNQTVideoSlider::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  cell_.draw(painter, rect(), fraction(), isEnabled());
}

void BRNQTVideoSlider::moveToX(int x) {
  const double f = cell_.fractionAt(rect(), x);
  // With a maximum of 5000 and f = 0.5 the value becomes 2500, and userMoved then reads it back as
  // 2.5 s.
  setValue(minimum() + static_cast<int>(std::lround(f * (maximum() - minimum()))));
  Q_EMIT userMoved(doubleValue());
}

void BRNQTVideoSlider::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QSlider::mousePressEvent(event);
  Diagnostics::log(QStringLiteral("Mouse down"));
  tracking_ = true;
  moveToX(event->position().toPoint().x());
  event->accept();
}

void BRNQTVideoSlider::mouseMoveEvent(QMouseEvent* event) {
  if (!tracking_) return QSlider::mouseMoveEvent(event);
  Diagnostics::log(QStringLiteral("Mouse drag"));
  // Set on movement only, so a plain click never counts as a drag.
  beingDragged_ = true;
  moveToX(event->position().toPoint().x());
  event->accept();
}

void BRNQTVideoSlider::mouseReleaseEvent(QMouseEvent* event) {
  tracking_ = false;
  beingDragged_ = false;
  event->accept();
}
