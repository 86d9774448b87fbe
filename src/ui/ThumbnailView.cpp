/*
 * Flips the selection on each press, so a double click's second press undoes the first one's flip
 * yet reports 2.
 */
#include "ui/ThumbnailView.h"

std::optional<int> ThumbnailView::mouseDown(int clickCount, qint64 nowMs) {
  isSelected_ = !isSelected_;
  if (clickCount > 1) {
    lastClickTime_ = nowMs;
    return 2;
  }
  if (lastClickTime_ && nowMs - *lastClickTime_ <= kDoubleClickIntervalMs) {
    lastClickTime_ = nowMs;
    return 2;
  }
  lastClickTime_ = nowMs;
  if (isSelected_) return clickCount;
  return std::nullopt;
}
