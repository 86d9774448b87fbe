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

namespace {

// On the screen, with the top-left corner winning when the panel is larger.
QPoint onScreen(const QPoint& at, const QSize& panel, const QRect& screen) {
  const int x = std::max(screen.left(), std::min(at.x(), screen.x() + screen.width() - panel.width()));
  const int y = std::max(screen.top(), std::min(at.y(), screen.y() + screen.height() - panel.height()));
  return {x, y};
}

// Panels stacked downwards from `top` in one column at x, moved up as a
// whole when the column would leave the screen's bottom.
QList<QPoint> column(const QList<QSize>& panels, int x, int top, const QRect& screen) {
  int height = 0;
  for (const QSize& panel : panels) height += panel.height() + kGap;
  height -= kGap;
  top = std::max(screen.top(), std::min(top, screen.y() + screen.height() - height));
  QList<QPoint> places;
  for (const QSize& panel : panels) {
    places.append(onScreen({x, top}, panel, screen));
    top += panel.height() + kGap;
  }
  return places;
}

}  // namespace

std::optional<QPoint> controlsBeside(const QSize& panel, const QRect& window, const QRect& screen) {
  const int x = window.x() + window.width() / 2 - panel.width() / 2;
  const int below = window.y() + window.height() + kGap;
  if (below + panel.height() <= screen.y() + screen.height()) return onScreen({x, below}, panel, screen);
  const int above = window.y() - kGap - panel.height();
  if (above >= screen.top()) return onScreen({x, above}, panel, screen);
  return std::nullopt;
}

QList<QPoint> sidePanels(const QList<QSize>& panels, const QRect& window, const QRect& occupied, const QRect& screen) {
  if (panels.isEmpty()) return {};
  int widest = 0;
  int stacked = 0;
  int row = 0;
  int tallest = 0;
  for (const QSize& panel : panels) {
    widest = std::max(widest, panel.width());
    stacked += panel.height() + kGap;
    row += panel.width() + kGap;
    tallest = std::max(tallest, panel.height());
  }
  stacked -= kGap;
  row -= kGap;
  const bool columnFits = stacked <= screen.height();
  // Beside the window and the controls under it, which may be the wider.
  const QRect beside = window.united(occupied);
  const int right = beside.x() + beside.width() + kGap;
  if (columnFits && right + widest <= screen.x() + screen.width()) return column(panels, right, window.top(), screen);
  const int left = beside.x() - kGap - widest;
  if (columnFits && left >= screen.left()) return column(panels, left, window.top(), screen);
  // Side by side under what the window and its controls take, else over the window.
  int y = occupied.y() + occupied.height() + kGap;
  if (y + tallest > screen.y() + screen.height()) y = window.y() - kGap - tallest;
  int x = std::max(screen.left(), std::min(window.x(), screen.x() + screen.width() - row));
  QList<QPoint> places;
  for (const QSize& panel : panels) {
    places.append(onScreen({x, y}, panel, screen));
    x += panel.width() + kGap;
  }
  return places;
}

QPoint controlsInFullScreen(const QSize& panel, const QRect& screen) {
  return onScreen({screen.x() + screen.width() / 2 - panel.width() / 2,
                   screen.y() + screen.height() - panel.height() - 4 * kGap},
                  panel, screen);
}

QList<QPoint> sidePanelsInFullScreen(const QList<QSize>& panels, const QRect& screen) {
  int widest = 0;
  for (const QSize& panel : panels) widest = std::max(widest, panel.width());
  return column(panels, screen.x() + screen.width() - widest - 4 * kGap, screen.top() + 4 * kGap, screen);
}

}  // namespace PanelPlacement
