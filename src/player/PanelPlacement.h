#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

// Where the floating panels of a player window go (all rectangles are frame
// geometries in screen coordinates; `screen` is the usable area, without
// the desktop's bars).
namespace PanelPlacement {

// Space left between a window and the panels beside it.
inline constexpr int kGap = 4;

// The top-left corner nearest to `panel`'s own that keeps it inside `window`
// (both frame geometries in screen coordinates); a panel larger than the
// window is aligned with the window's bottom and right edges.
QPoint keptInside(const QRect& panel, const QRect& window);

// The transport controls outside full screen: centred below the window,
// else centred above it, moved sideways to stay on the screen; none when
// neither fits (the window must give up height for them).
std::optional<QPoint> controlsBeside(const QSize& panel, const QRect& window, const QRect& screen);

// The other panels outside full screen, stacked in the order given: down
// the right side of the window and its controls (`occupied`), else down
// their left side, else side by side
// below `occupied` (the window and the controls under it), else above the
// window; each kept on the screen.
QList<QPoint> sidePanels(const QList<QSize>& panels, const QRect& window, const QRect& occupied, const QRect& screen);

// In full screen the panels lie over the picture: the controls centred at
// the bottom, the others stacked down the right edge.
QPoint controlsInFullScreen(const QSize& panel, const QRect& screen);
QList<QPoint> sidePanelsInFullScreen(const QList<QSize>& panels, const QRect& screen);

}  // namespace PanelPlacement
