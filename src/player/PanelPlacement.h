#pragma once

#include <QPoint>
#include <QRect>

// Where a floating control panel may sit over its player window.
namespace PanelPlacement {

// The top-left corner nearest to `panel`'s own that keeps it inside `window`
// (both frame geometries in screen coordinates); a panel larger than the
// window is aligned with the window's bottom and right edges.
QPoint keptInside(const QRect& panel, const QRect& window);

}  // namespace PanelPlacement
