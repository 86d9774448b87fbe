/*
 * Builds the player window from its form and keeps the window, its floating transport panel and
 * its drawer arranged. One event filter serves window and panel: key presses go through keyDown to
 * the delegate, a panel move is pulled back inside the window, and showing the window shows and
 * places the panel. The widgets belong to window_, while ui_ only points at them. Playback
 * controls start disabled, and keys are dropped until they are enabled.
 */
#include "player/BRNHDMovieController.h"

#include <QEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSlider>

#include <algorithm>

#include "base/Diagnostics.h"
#include "player/PanelPlacement.h"
#include "ui/GUIUtilities.h"
#include "ui_HDVideoPlayer.h"

BRNHDMovieController::BRNHDMovieController(const QString& windowNibName, QObject* parent)
    : QObject(parent),
      window_(std::make_unique<QWidget>()),
      ui_(std::make_unique<Ui::HDVideoPlayer>()),
      placeholder_(std::make_unique<QObject>()) {
  Q_UNUSED(windowNibName);  // one description: HDVideoPlayer
  ui_->setupUi(window_.get());
  // The transport panel is a tool window of its own, kept above the window.
  ui_->movieLayout->removeWidget(ui_->panelScrubber);
  // Changing the parent with new window flags also hides the panel, so it stays hidden until the
  // window's Show event brings it up in eventFilter.
  ui_->panelScrubber->setParent(window_.get(), Qt::Tool);
  // The panel needs a filter of its own: an unhandled key climbs from child to parent only as far
  // as the nearest window, and the panel is one.
  ui_->panelScrubber->installEventFilter(this);
  window_->installEventFilter(this);
  ui_->drawerScrubber->hide();  // the drawer starts closed
  setEnabledStateForPlaybackControls(false);
}

// Defined here because the unique_ptr to Ui::HDVideoPlayer needs the complete type, which the
// header only declares.
BRNHDMovieController::~BRNHDMovieController() = default;

QWidget* BRNHDMovieController::window() const { return window_.get(); }
QFrame* BRNHDMovieController::panelScrubber() const { return ui_->panelScrubber; }
QFrame* BRNHDMovieController::panelPlayer() const { return ui_->panelPlayer; }
QWidget* BRNHDMovieController::viewScrubberDrawer() const { return ui_->viewScrubberDrawer; }
QFrame* BRNHDMovieController::drawerScrubber() const { return ui_->drawerScrubber; }
QPushButton* BRNHDMovieController::buttonPlayPause() const { return ui_->buttonPlayPause; }
QGroupBox* BRNHDMovieController::boxControls() const { return ui_->boxControls; }
QSlider* BRNHDMovieController::sliderVideoScrubber() const { return ui_->sliderVideoScrubber; }
QSlider* BRNHDMovieController::sliderVolume() const { return ui_->sliderVolume; }
QLineEdit* BRNHDMovieController::textTimecode() const { return ui_->textTimecode; }

void BRNHDMovieController::setEnabledStateForPlaybackControls(bool enabled) {
  GUIUtilities::setEnabledStatusOfAllSubviewsInView(ui_->boxControls, enabled);
}

// No separate flag is kept: the button's own state is the answer, so disabling the button or a
// parent of it also stops keys in keyDown.
bool BRNHDMovieController::playbackEnabled() const { return ui_->buttonPlayPause->isEnabled(); }

void BRNHDMovieController::keyDown(QKeyEvent* event) {
  // A cross-cast: the delegate must derive from both QObject and the protocol. The placeholder
  // fails the cast, so no delegate simply means no call.
  auto* protocol = dynamic_cast<FenloDelegateProtocol*>(delegate());
  if (playbackEnabled() && protocol != nullptr) protocol->playerKeyPressed(event, this);
}

void BRNHDMovieController::toggleMovieProperties() {
  if (auto* protocol = dynamic_cast<FenloDelegateProtocol*>(delegate())) protocol->toggleMovieProperties(this);
}

// Bits 2, 4 and 8 count only with bit 1: mask 9 gives a title bar with a maximise button and no
// close button, mask 14 a frameless window.
void BRNHDMovieController::setStyleMask(uint32_t mask) {
  styleMask_ = mask;
  Qt::WindowFlags flags = Qt::Window;
  if (mask & 1) {
    flags |= Qt::WindowTitleHint | Qt::CustomizeWindowHint;
    if (mask & 2) flags |= Qt::WindowCloseButtonHint;
    if (mask & 4) flags |= Qt::WindowMinimizeButtonHint;
    if (mask & 8) flags |= Qt::WindowMaximizeButtonHint;
  } else {
    flags |= Qt::FramelessWindowHint;
  }
  // Read first, because setWindowFlags hides the window. Showing it again sends a Show event,
  // which also puts the panel back at the bottom middle.
  const bool visible = window_->isVisible();
  window_->setWindowFlags(flags);
  if (visible) window_->show();
}

void BRNHDMovieController::fitDisplaySizeToScreen() {
  if (QScreen* screen = QGuiApplication::primaryScreen()) window_->setGeometry(screen->availableGeometry());
}

void BRNHDMovieController::fitDisplaySizeToHalfScreen() {
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // Both sides are halved, so the window covers a quarter of the area: 1920 x 1040 gives 960 x
    // 520 at the top left.
    window_->setGeometry(QRect(area.topLeft(), area.size() / 2));
  }
}

void BRNHDMovieController::centerTheDisplay() {
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    // The frame rectangle is used because move() places the frame too, so the title bar counts in
    // the centring.
    QRect frame = window_->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window_->move(frame.topLeft());
  }
}

bool BRNHDMovieController::drawerIsOpen() const { return ui_->drawerScrubber->isVisible(); }

void BRNHDMovieController::toggleDrawer() {
  QFrame* drawer = ui_->drawerScrubber;
  // A fixed width does not follow the player panel, so it is taken afresh at each toggle.
  drawer->setFixedWidth(ui_->panelPlayer->width());
  drawer->setVisible(!drawer->isVisible());
}

void BRNHDMovieController::enforceScrubberBounds() {
  QWidget* panel = ui_->panelScrubber;
  const QPoint inside = PanelPlacement::keptInside(panel->frameGeometry(), window_->frameGeometry());
  // move() sends another Move event, which leads back here through eventFilter; the comparison
  // ends that loop once the panel is where keptInside wants it.
  if (inside != panel->frameGeometry().topLeft()) panel->move(inside);
}

void BRNHDMovieController::tieScrubberToBottomMiddle() {
  QWidget* panel = ui_->panelScrubber;
  const QRect window = window_->frameGeometry();
  // For a window at 100, 50 of 800 x 600 and a panel of 300 x 80, the panel goes to x 100 + 400 -
  // 150 = 350 and y 50 + 600 - 80 = 570, so the bottom edges meet.
  const QRect frame = panel->frameGeometry();
  // Centred on the window's bottom edge (screen y grows downwards here).
  panel->move(window.x() + int(window.width() * 0.5) - int(frame.width() * 0.5),
              window.y() + window.height() - frame.height());
}

// keyDown does not use this mapping: the delegate gets the raw event, and a caller joins this with
// performKeyCommand.
PlayerKeyCommand BRNHDMovieController::commandForKey(int qtKey) {
  switch (qtKey) {
    case Qt::Key_Space: return PlayerKeyCommand::TogglePlayState;
    case Qt::Key_Up: return PlayerKeyCommand::JumpToBeginning;
    case Qt::Key_Down: return PlayerKeyCommand::JumpToEnd;
    case Qt::Key_Left: return PlayerKeyCommand::StepToPreviousFrame;
    case Qt::Key_Right: return PlayerKeyCommand::StepToNextFrame;
    case Qt::Key_J: return PlayerKeyCommand::ShuttleReverse;
    case Qt::Key_K: return PlayerKeyCommand::PausePlayback;
    case Qt::Key_L: return PlayerKeyCommand::ShuttleForward;
    default: return PlayerKeyCommand::None;
  }
}

// K, for instance, becomes PausePlayback, which is reported as rate zero: "setPlaybackRate:0".
void BRNHDMovieController::performKeyCommand(PlayerKeyCommand command) {
  switch (command) {
    case PlayerKeyCommand::TogglePlayState: togglePlayState(); break;
    case PlayerKeyCommand::JumpToBeginning: jumpToBeginning(); break;
    case PlayerKeyCommand::JumpToEnd: jumpToEnd(); break;
    case PlayerKeyCommand::StepToPreviousFrame: stepToPreviousFrame(); break;
    case PlayerKeyCommand::StepToNextFrame: stepToNextFrame(); break;
    case PlayerKeyCommand::ShuttleReverse: shuttleReverse(); break;
    case PlayerKeyCommand::PausePlayback: pausePlayback(); break;
    case PlayerKeyCommand::ShuttleForward: shuttleForward(); break;
    case PlayerKeyCommand::None: break;
  }
}

bool BRNHDMovieController::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
      keyDown(static_cast<QKeyEvent*>(event));
      // Consumed even when keyDown dropped it, so the window and panel never handle a key
      // themselves.
      return true;
    case QEvent::Move:
      if (watched == ui_->panelScrubber) enforceScrubberBounds();
      break;
    case QEvent::Show:
      if (watched == window_.get()) {
        ui_->panelScrubber->show();
        tieScrubberToBottomMiddle();
      }
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}
