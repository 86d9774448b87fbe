#pragma once

#include <QImage>
#include <QRect>

class QPainter;

// Draws the scrubber: a track made of left cap, centre and right cap, the
// part before the knob "indexed" (filled) and the rest unindexed, and a round
// knob. The pictures are drawn at start rather than read from files.
class BRNQTVideoSliderCell {
 public:
  BRNQTVideoSliderCell();

  // fraction: the knob's place from 0 (left) to 1 (right).
  void draw(QPainter& painter, const QRect& bounds, double fraction, bool enabled) const;
  // The knob's centre x for a fraction within bounds, and back.
  int knobCentre(const QRect& bounds, double fraction) const;
  double fractionAt(const QRect& bounds, int x) const;
  float knobSize() const { return _knobSize; }

 private:
  QImage _lImage;   // "sliderLeft"
  QImage _cImage;   // "sliderCenter"
  QImage _rImage;   // "sliderRight"
  QImage _ucImage;  // "sliderUnindexedCenter"
  QImage _urImage;  // "sliderUnindexedRight"
  QImage _bgImage;  // none
  float _knobSize = 10.0f;
};
