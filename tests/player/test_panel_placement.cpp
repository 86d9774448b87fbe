// Where the player's floating panels go around its window, on a 1920x1080
// screen whose top 30 pixels are a desktop bar.
#include <QRect>

#include <gtest/gtest.h>

#include "player/PanelPlacement.h"

namespace {

const QRect kScreen(0, 30, 1920, 1050);
const QSize kControls(600, 40);
const QSize kTimecode(220, 50);
const QSize kMetadata(360, 300);
constexpr int kGap = PanelPlacement::kGap;

TEST(PanelPlacement, ControlsBelowElseAboveElseNone) {
  const struct {
    QRect window;
    std::optional<QPoint> expected;
    const char* what;
  } cases[] = {
      {QRect(660, 300, 600, 400), QPoint(660, 700 + kGap), "centred below"},
      {QRect(660, 1080 - 400, 600, 400), QPoint(660, 680 - kGap - 40), "above when the bottom has no room"},
      {QRect(0, 30, 300, 200), QPoint(0, 230 + kGap), "moved sideways onto the screen, never left of it"},
      {QRect(1700, 300, 220, 200), QPoint(1920 - 600, 500 + kGap), "moved in from the right edge"},
      {QRect(0, 30, 1920, 1050), std::nullopt, "a window filling the screen leaves no room"},
      {QRect(0, 30 + 20, 1920, 1050 - 40), std::nullopt, "nor does one a little smaller"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PanelPlacement::controlsBeside(kControls, c.window, kScreen), c.expected) << c.what;
  }
}

TEST(PanelPlacement, SidePanelsRightElseLeftElseBelow) {
  const QList<QSize> sides{kTimecode, kMetadata};
  const struct {
    QRect window;
    QList<QPoint> expected;
    const char* what;
  } cases[] = {
      {QRect(100, 100, 640, 360), {QPoint(740 + kGap, 100), QPoint(740 + kGap, 150 + kGap)}, "down the right side"},
      {QRect(100, 100, 320, 180), {QPoint(700 + kGap, 100), QPoint(700 + kGap, 150 + kGap)},
       "beside the controls when they are wider than the window"},
      {QRect(1400, 100, 520, 360), {QPoint(1400 - kGap - 360, 100), QPoint(1400 - kGap - 360, 150 + kGap)},
       "down the left side at the right edge"},
      {QRect(0, 800, 640, 280), {QPoint(644, 1080 - 300 - kGap - 50), QPoint(644, 1080 - 300)},
       "moved up as a column to stay on the screen"},
      {QRect(200, 30, 1520, 500), {QPoint(200, 530 + 44 + 2 * kGap), QPoint(200 + 220 + kGap, 530 + 44 + 2 * kGap)},
       "side by side below the window and its controls"},
  };
  for (const auto& c : cases) {
    const QRect occupied = c.window.united(QRect(c.window.x(), c.window.bottom() + 1 + kGap, 600, 44));
    EXPECT_EQ(PanelPlacement::sidePanels(sides, c.window, occupied, kScreen), c.expected) << c.what;
  }
}

// Whatever the window, no panel leaves the usable screen or covers its bar.
TEST(PanelPlacement, PanelsNeverLeaveTheUsableScreen) {
  for (const QRect& window : {QRect(0, 0, 320, 180), QRect(-50, -50, 2000, 1200), QRect(1800, 1000, 320, 180),
                              QRect(0, 30, 1920, 1050)}) {
    const std::optional<QPoint> controls = PanelPlacement::controlsBeside(kControls, window, kScreen);
    if (controls) {
      EXPECT_TRUE(kScreen.contains(QRect(*controls, kControls)));
    }
    const QList<QPoint> sides = PanelPlacement::sidePanels({kTimecode, kMetadata}, window, window, kScreen);
    ASSERT_EQ(sides.size(), 2);
    EXPECT_TRUE(kScreen.contains(QRect(sides[0], kTimecode))) << window.x() << "," << window.y();
    EXPECT_TRUE(kScreen.contains(QRect(sides[1], kMetadata))) << window.x() << "," << window.y();
  }
  const QRect whole(0, 0, 1920, 1080);
  const QPoint full = PanelPlacement::controlsInFullScreen(kControls, whole);
  EXPECT_TRUE(whole.contains(QRect(full, kControls)));
  EXPECT_EQ(full.x(), 660);
  EXPECT_GT(full.y(), 1000);
}

}  // namespace
