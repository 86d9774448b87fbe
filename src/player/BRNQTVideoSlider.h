#pragma once

#include <QSlider>

#include "player/BRNQTVideoSliderCell.h"

// The scrubber: its value is a playback position in seconds (kept in
// milliseconds on the slider). A click moves the knob to the click at once,
// a drag follows the mouse; both send userMoved (the scrubber's action),
// never a value set by playback.
class BRNQTVideoSlider : public QSlider {
  Q_OBJECT

 public:
  explicit BRNQTVideoSlider(QWidget* parent = nullptr);

  double doubleValue() const { return value() / 1000.0; }
  void setDoubleValue(double seconds);
  double maxValue() const { return maximum() / 1000.0; }
  void setMaxValue(double seconds);

  bool beingDragged() const { return beingDragged_; }
  void setBeingDragged(bool dragged) { beingDragged_ = dragged; }
  // A click in an inactive window acts on the slider at once.
  static constexpr bool acceptsFirstMouse() { return true; }
  const BRNQTVideoSliderCell& cell() const { return cell_; }

 Q_SIGNALS:
  void userMoved(double seconds);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void moveToX(int x);
  double fraction() const;

  BRNQTVideoSliderCell cell_;
  bool beingDragged_ = false;
  bool tracking_ = false;
};
