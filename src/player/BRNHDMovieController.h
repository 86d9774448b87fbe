#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>

class QFrame;
class QGroupBox;
class QKeyEvent;
class QLineEdit;
class QPushButton;
class QSlider;
class QWidget;
class BRNHDMovieController;
namespace Ui {
class HDVideoPlayer;
}

// What the movie controller window's delegate (the main controller) answers.
class FenloDelegateProtocol {
 public:
  virtual ~FenloDelegateProtocol() = default;
  virtual void playerKeyPressed(QKeyEvent* event, BRNHDMovieController* sender) = 0;
  virtual void toggleMovieProperties(BRNHDMovieController* sender) = 0;
};

// The transport commands of the player keys, matched on Qt key codes (Qt's
// arrow keys carry no text, so the character-based match of the original
// would never see them, and control characters would act as arrows).
enum class PlayerKeyCommand {
  None,
  TogglePlayState,      // space
  JumpToBeginning,      // Up
  JumpToEnd,            // Down
  StepToPreviousFrame,  // Left
  StepToNextFrame,      // Right
  ShuttleReverse,       // J
  PausePlayback,        // K
  ShuttleForward,       // L
};

// The second player window layout, from the window description
// "HDVideoPlayer": a player panel, a transport panel kept inside the window
// (a tool window above it), a drawer below the picture, and the transport
// controls in one box. It plays nothing: it keeps the arrangement, enables
// its controls as a group and passes typed keys to its delegate while
// playback is enabled; the transport actions report themselves through
// transportActionRequested for whoever drives a movie.
class BRNHDMovieController : public QObject {
  Q_OBJECT

 public:
  explicit BRNHDMovieController(const QString& windowNibName = QStringLiteral("HDVideoPlayer"),
                                QObject* parent = nullptr);
  ~BRNHDMovieController() override;

  QWidget* window() const;
  QFrame* panelScrubber() const;
  QFrame* panelPlayer() const;
  QWidget* viewScrubberDrawer() const;
  QFrame* drawerScrubber() const;
  QPushButton* buttonPlayPause() const;
  QGroupBox* boxControls() const;
  QSlider* sliderVideoScrubber() const;
  QSlider* sliderVolume() const;
  QLineEdit* textTimecode() const;

  // The delegate is not owned; until one is set it is a plain placeholder.
  QObject* delegate() const { return delegate_ ? delegate_.data() : placeholder_.get(); }
  void setDelegate(QObject* delegate) { delegate_ = delegate; }

  void forceWindowLoad() {}
  void setEnabledStateForPlaybackControls(bool enabled);
  bool playbackEnabled() const;
  // A key typed into the window: to the delegate only while playback is
  // enabled and the delegate answers the protocol; otherwise dropped.
  void keyDown(QKeyEvent* event);
  void toggleMovieProperties();
  // The window system's style bits: 1 titled, 2 closable, 4 minimisable, 8 resizable.
  void setStyleMask(uint32_t mask);
  uint32_t styleMask() const { return styleMask_; }

  void fitDisplaySizeToScreen();
  void fitDisplaySizeToHalfScreen();
  void toggleFullScreenDisplay() { fitDisplaySizeToScreen(); }
  void centerTheDisplay();
  void toggleDrawer();
  bool drawerIsOpen() const;
  void enforceScrubberBounds();
  void tieScrubberToBottomMiddle();

  static PlayerKeyCommand commandForKey(int qtKey);
  // Runs the transport action of a key command on this window.
  void performKeyCommand(PlayerKeyCommand command);

  // Transport actions: this window plays nothing, so each only reports itself.
  void togglePlayState() { Q_EMIT transportActionRequested(QStringLiteral("togglePlayState")); }
  void pausePlayback() { setPlaybackRate(0.0); }
  void playNormal() { setPlaybackRate(1.0); }
  void setPlaybackRate(double rate) { Q_EMIT transportActionRequested(QStringLiteral("setPlaybackRate:%1").arg(rate)); }
  void stepToNextFrame() { Q_EMIT transportActionRequested(QStringLiteral("stepToNextFrame")); }
  void stepToPreviousFrame() { Q_EMIT transportActionRequested(QStringLiteral("stepToPreviousFrame")); }
  void jumpToBeginning() { Q_EMIT transportActionRequested(QStringLiteral("jumpToBeginning")); }
  void jumpToEnd() { Q_EMIT transportActionRequested(QStringLiteral("jumpToEnd")); }
  void shuttleForward() { Q_EMIT transportActionRequested(QStringLiteral("shuttleForward")); }
  void shuttleReverse() { Q_EMIT transportActionRequested(QStringLiteral("shuttleReverse")); }
  // This window loads no files.
  static bool loadMovieFile(const QString&) { return false; }

 Q_SIGNALS:
  void transportActionRequested(const QString& action);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::unique_ptr<QWidget> window_;
  std::unique_ptr<Ui::HDVideoPlayer> ui_;
  std::unique_ptr<QObject> placeholder_;
  QPointer<QObject> delegate_;
  uint32_t styleMask_ = 1 | 2 | 4 | 8;
};
