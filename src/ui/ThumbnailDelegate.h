#pragma once

#include <QModelIndex>

class QMouseEvent;

// Receives the clicks of the icon view that its click rule reports. The clip
// is named by its model index (its row is its position in the view).
class ThumbnailDelegate {
 public:
  virtual ~ThumbnailDelegate() = default;
  // `event` is the press, or null when the click came from elsewhere.
  virtual void viewSelectedWithEvent(const QModelIndex& view, QMouseEvent* event, int clickCount) = 0;
};
