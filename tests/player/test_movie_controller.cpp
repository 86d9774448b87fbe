// The movie controller window: controls enabled as a group, keys to the
// delegate only while playback is enabled (matched on Qt key codes), the
// transport panel kept inside the window, and a click that leaves the title bar.
#include <QGroupBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include "player/BRNHDMovieController.h"
#include "player/support_playback.h"

namespace {

class RecordingDelegate : public QObject, public FenloDelegateProtocol {
 public:
  void playerKeyPressed(QKeyEvent* event, BRNHDMovieController* sender) override {
    keys.append(event->key());
    sender->performKeyCommand(BRNHDMovieController::commandForKey(event->key()));
  }
  void toggleMovieProperties(BRNHDMovieController*) override { ++propertyToggles; }
  QList<int> keys;
  int propertyToggles = 0;
};

class MovieController : public ::testing::Test {
 protected:
  void SetUp() override {
    controller.setDelegate(&delegate);
    controller.window()->resize(640, 400);
    controller.window()->show();
    playback::pumpEvents(100);
  }
  BRNHDMovieController controller;
  RecordingDelegate delegate;
};

TEST_F(MovieController, ControlsStartDisabledAndKeysAreDropped) {
  EXPECT_FALSE(controller.playbackEnabled());
  for (QWidget* control : std::initializer_list<QWidget*>{controller.buttonPlayPause(), controller.sliderVideoScrubber(),
                                                          controller.sliderVolume(), controller.textTimecode()})
    EXPECT_FALSE(control->isEnabled());
  QTest::keyClick(controller.window(), Qt::Key_Space);
  EXPECT_TRUE(delegate.keys.isEmpty());
  controller.setEnabledStateForPlaybackControls(true);
  EXPECT_TRUE(controller.playbackEnabled());
  EXPECT_TRUE(controller.sliderVolume()->isEnabled());
  EXPECT_TRUE(controller.boxControls()->isEnabled());
}

// The key table on Qt key codes; a control character is not an arrow.
TEST_F(MovieController, KeysReachTheDelegateWhileEnabled) {
  controller.setEnabledStateForPlaybackControls(true);
  QStringList actions;
  QObject::connect(&controller, &BRNHDMovieController::transportActionRequested,
                   [&](const QString& action) { actions.append(action); });
  struct Case {
    Qt::Key key;
    const char* action;
  } cases[] = {{Qt::Key_Space, "togglePlayState"},      {Qt::Key_Up, "jumpToBeginning"},
               {Qt::Key_Down, "jumpToEnd"},             {Qt::Key_Left, "stepToPreviousFrame"},
               {Qt::Key_Right, "stepToNextFrame"},      {Qt::Key_J, "shuttleReverse"},
               {Qt::Key_K, "setPlaybackRate:0"},        {Qt::Key_L, "shuttleForward"}};
  for (const Case& c : cases) {
    actions.clear();
    QTest::keyClick(controller.window(), c.key);
    EXPECT_EQ(actions, QStringList{QString::fromLatin1(c.action)}) << c.key;
  }
  // Control-B carries the character 0x02, whose low bits once meant Left.
  actions.clear();
  QTest::keyClick(controller.window(), Qt::Key_B, Qt::ControlModifier);
  EXPECT_TRUE(actions.isEmpty());
  EXPECT_EQ(BRNHDMovieController::commandForKey(Qt::Key_B), PlayerKeyCommand::None);
  controller.toggleMovieProperties();
  EXPECT_EQ(delegate.propertyToggles, 1);
}

// Without a protocol delegate, keys are dropped.
TEST(MovieControllerAlone, PlaceholderDelegateDropsKeys) {
  BRNHDMovieController controller;
  controller.setEnabledStateForPlaybackControls(true);
  ASSERT_NE(controller.delegate(), nullptr);
  QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
  controller.keyDown(&space);  // nothing to reach, nothing happens
  EXPECT_FALSE(BRNHDMovieController::loadMovieFile(QStringLiteral("/tmp/any.mov")));
}

TEST_F(MovieController, ScrubberPanelKeptInsideTheWindow) {
  const QRect window = controller.window()->frameGeometry();
  controller.panelScrubber()->move(window.right() + 100, window.top() - 300);
  playback::pumpEvents(100);
  controller.enforceScrubberBounds();
  const QRect panel = controller.panelScrubber()->frameGeometry();
  EXPECT_EQ(panel.top(), window.top());
  EXPECT_EQ(panel.left() + panel.width(), window.left() + window.width());
  controller.tieScrubberToBottomMiddle();
  const QRect tied = controller.panelScrubber()->frameGeometry();
  EXPECT_EQ(tied.left(), window.x() + window.width() / 2 - tied.width() / 2);
  EXPECT_EQ(tied.top() + tied.height(), window.top() + window.height());
}

// A click leaves a window that can still be moved and closed.
TEST_F(MovieController, ClickKeepsTheTitleBar) {
  const Qt::WindowFlags before = controller.window()->windowFlags();
  QTest::mouseClick(controller.panelPlayer(), Qt::LeftButton);
  EXPECT_EQ(controller.window()->windowFlags(), before);
  EXPECT_FALSE(controller.window()->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(controller.styleMask(), 15u);
}

TEST_F(MovieController, SizesAndDrawer) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  controller.fitDisplaySizeToHalfScreen();
  EXPECT_EQ(controller.window()->size(), area.size() / 2);
  controller.centerTheDisplay();
  EXPECT_EQ(controller.window()->frameGeometry().center(), area.center());
  EXPECT_FALSE(controller.drawerIsOpen());
  controller.toggleDrawer();
  EXPECT_TRUE(controller.drawerIsOpen());
  EXPECT_EQ(controller.drawerScrubber()->width(), controller.panelPlayer()->width());
  controller.toggleDrawer();
  EXPECT_FALSE(controller.drawerIsOpen());
}

}  // namespace
