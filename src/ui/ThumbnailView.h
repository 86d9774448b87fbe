#pragma once

#include <QtGlobal>

#include <optional>

// The click state of one clip in the icon view and its click rule. Times are
// milliseconds of one monotonic clock, passed in so that tests drive time.
class ThumbnailView {
 public:
  // Two single clicks at most this far apart count as a double click.
  static constexpr qint64 kDoubleClickIntervalMs = 500;

  bool isSelected() const { return isSelected_; }
  void setIsSelected(bool selected) { isSelected_ = selected; }
  std::optional<qint64> lastClickTime() const { return lastClickTime_; }

  // A press with the event's click count at time `nowMs`: flips the
  // selection and answers the click count to report (2 for a double click),
  // or none when the click only deselected the clip.
  std::optional<int> mouseDown(int clickCount, qint64 nowMs);

 private:
  bool isSelected_ = false;
  std::optional<qint64> lastClickTime_;
};
