#include "player/PanelPlacement.h"

#include <algorithm>

namespace PanelPlacement {

QPoint keptInside(const QRect& panel, const QRect& window) {
  int y = std::max(window.y(), panel.y());
  if (window.y() + window.height() < y + panel.height()) y = window.y() + window.height() - panel.height();
  int x = std::max(window.x(), panel.x());
  if (window.x() + window.width() < x + panel.width()) x = window.x() + window.width() - panel.width();
  return {x, y};
}

}  // namespace PanelPlacement
