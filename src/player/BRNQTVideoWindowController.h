#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>

#include "colour/CaptureEncoding.h"
#include "player/BRNQTVideoView.h"
#include "player/ViewTransformChoice.h"
#include "probe/ClipPlan.h"
#include "timecode/ShotTimecode.h"
#include "timecode/SmpteTimecode.h"

class QAction;
class QLabel;
class QPushButton;
class QSlider;
class QTableWidget;
class QWidget;
class BRNQTVideoSlider;
class BRNQTVideoPlaybackPanel;
class QTMovie;
namespace Ui {
class BRNQTPlayerWindow;
}

// Transport command codes shared with the separate player.
using PlaybackCommand = uint32_t;

// The player window: the movie view, the floating control panel (play/pause,
// scrubber, elapsed and remaining time, output volume), the timecode panel
// and the metadata panel, from the window description "BRNQTPlayerWindow".
//
// The timecode shown is that of the frame on screen: the frame index is the
// engine's frame time times the clip's exact stream rate, rounded (frame
// times are binary doubles, so truncating labels frames one early), and
// every seek goes to the exact time of a frame. Each seek (steps, start,
// end, scrubs, setCurrentMovieTime) posts "BRNQTVideoCurrentTimeManuallyUpdated"
// with that frame's time.
class BRNQTVideoWindowController : public QObject {
  Q_OBJECT

 public:
  enum PlaybackState : uint32_t { Playing = 0, Paused = 1 };

  explicit BRNQTVideoWindowController(const QString& windowNibName = QStringLiteral("BRNQTPlayerWindow"),
                                      QObject* parent = nullptr);
  ~BRNQTVideoWindowController() override;

  QWidget* playerWindow() const { return playerWindow_.get(); }
  BRNQTVideoView* movieView() const;
  BRNQTVideoSlider* sliderProgress() const;
  BRNQTVideoPlaybackPanel* panelPlaybackControls() const;
  QPushButton* buttonPlayPause() const;
  QLabel* labelTimeRemaining() const;
  QLabel* labelTimePassed() const;
  QSlider* sliderVolume() const;
  QWidget* panelTimecode() const;
  QLabel* labelTimecode() const;
  QWidget* panelMetadata() const;
  QTableWidget* metadataTable() const;
  QLabel* labelMessage() const;

  // What the engine and the labels need of a planned clip, found without
  // the window: the movie's picture and length, the sound files' tracks
  // counted, the labels, and the movie for a small test decode.
  struct PreparedClip {
    BRNQTVideoView::Source source;
    QSize naturalSize;
    double exactRate = 0.0;
    double duration = 0.0;
    int64_t lastFrame = -1;
    ShotTimecode labels;
    std::shared_ptr<const QTMovie> movie;  // the file opened (a shot's first part's)
    bool streamColourIsMapped = true;  // ViewTransformChoice::streamColourIsMapped of its picture
  };
  // None (with the reason in *error) when the clip cannot play: a sound
  // file it names is missing, or the file does not open as a movie.
  static std::optional<PreparedClip> prepareClip(const ClipPlan& plan, std::shared_ptr<const QTMovie> opened,
                                                 QString* error);
  // prepareClip for one file not opened yet, the engine started on it from
  // the header (*held: its pictures held back until confirmed or abandoned).
  std::optional<PreparedClip> prepareAhead(const ClipPlan& plan, const QString& shaderPath, QString* error, bool* held);
  // Shows a planned clip (the movie opened by the caller is not opened
  // again): false at once (logged, with the reason in lastLoadError()) when
  // it cannot be prepared, has no decodable picture or the engine cannot
  // play; nothing in the window changes then. The plan's metadata fills the
  // panel once the first frame is on screen.
  bool load(const ClipPlan& plan, std::shared_ptr<const QTMovie> opened = nullptr);
  // The same for a path, planned by the clip planner when one is set (a
  // path alone otherwise: labels from 00:00:00:00, no sound files).
  bool loadMovieFile(const QString& path);
  void setClipPlanner(std::function<ClipPlan(const QString& path)> planner) { planner_ = std::move(planner); }
  bool loadMovie(const QTMovie& movie);
  QString lastLoadError() const { return lastLoadError_; }
  // The movie layer's movie of the clip loaded last (a shot's first part).
  std::shared_ptr<const QTMovie> loadedMovie() const { return loadedMovie_; }
  // "View as Rec.709": a clip whose capture curve is known is shown through
  // its view transform (the built-in one or the user's .cube file), named in
  // the window title; one without is shown unchanged either way. Set from
  // the settings at start; the toggle (menu or key) also writes them.
  void setViewAsRec709(bool on);
  void toggleViewAsRec709();
  bool viewAsRec709() const { return viewAsRec709_; }
  // The transform the picture is shown through now ("S-Log3 → Rec.709"), "" none.
  QString viewLabel() const { return view_.isActive() ? view_.label : QString(); }
  QAction* viewAsRec709Action() const { return viewAction_; }
  // Replaces the metadata panel's rows (a loaded clip brings its own).
  void showMetadataDictionary(const QVariantMap& metadata);
  // The same for the clip just loaded: held until its first frame is on
  // screen (filling the table would delay that frame), at once after it.
  void showMetadataOnceShown(const QVariantMap& metadata);

  bool playLoadedMovie();
  bool pauseLoadedMovie();
  void togglePlayState();
  void playPausePressed();
  void advanceOneFrame();
  void stepBackOneFrame();
  void resetLoadeMovieToTheBeginning();
  void advanceLoadedMovieToTheEnd();
  void shuttlePlaybackForward();
  void shuttlePlaybackBackward();
  void handlePlaybackCommand(PlaybackCommand command);
  void receivedPlaybackCommand(const QVariant& object);

  uint32_t currentPlaybackState() const { return currentPlaybackState_; }
  void setCurrentPlaybackState(uint32_t state) { currentPlaybackState_ = state; }
  // The signed play rate of the loaded movie (0 paused).
  double rate() const;

  void setCurrentMovieTime(double seconds);
  void setSliderCurrentTime(double seconds);
  void updateTimeRemainingLabel(double seconds);
  static QString timeStringFromSeconds(int32_t seconds);
  // Elapsed and remaining texts for a time and a duration (NaN or <= 0: unknown).
  static QString elapsedText(double seconds, double duration);
  static QString remainingText(double seconds, double duration);
  static double nextForwardRate(double rate);
  static double nextBackwardRate(double rate);

  void videoSliderMoved();
  void audioSliderMoved();
  void updateAudioLevel(float volume);

  void showPlaybackControls();
  void hidePlaybackControls();
  void togglePlaybackControls();
  void setTimecodeVisibility(bool visible);
  void toggleTimecodeVisibility();
  void setMetadataVisibility(bool visible);
  void toggleMetadataVisibility();

  void updateDisplaySize(float factor);
  void fitDisplaySizeToHalfScreen();
  void fitDisplaySizeToScreen();
  // Full screen: the window covers the whole screen without its frame, the
  // panels over the picture; Escape (or a second toggle) gives the window
  // back the frame it had.
  void toggleFullScreen();
  void enterFullScreen();
  void leaveFullScreen();
  bool isFullScreen() const { return fullScreen_; }
  // Puts the visible panels beside the window: the controls below it (or
  // above), the timecode and metadata panels down one side, all on the
  // screen's usable area. Outside full screen the controls never cover the
  // picture: a window too tall to leave them room gives up height. Runs on
  // every change of the window's size or place and when a panel is shown.
  void placePanels();
  // Keeps the control panel inside the player window (the rule for a panel
  // over the picture, as in full screen).
  void enforceScrubberBounds();
  void tieScrubberToBottomMiddle();
  bool openedOnce() const { return openedOnce_; }

  QStringList timecodeSeries() const { return timecodeSeries_; }
  void setTimecodeSeries(const QStringList& series) { timecodeSeries_ = series; }
  // The shown frame's label: the clip's start plus the frame index in SMPTE
  // counting at the clip's nominal rate.
  const SmpteTimecode& tcUtility() const { return labels_.first(); }
  void setTcUtility(const SmpteTimecode& utility) { labels_.setFirst(utility); }

  // The loaded clip's exact picture rate and the index of the frame whose
  // time is t (rounded, within the clip).
  double exactFrameRate() const { return exactRate_; }
  int64_t frameIndexForTime(double seconds) const;
  int64_t lastFrameIndex() const { return lastFrame_; }
  // The loaded movie's duration in seconds; NaN while unknown.
  double duration() const;
  QSize naturalSize() const { return naturalSize_; }

  // Smallest window for a clip without a picture.
  static QSize minimumWindowSize() { return QSize(480, 270); }

 Q_SIGNALS:
  // The engine could not play a clip that loadMovieFile accepted.
  void movieFailed(const QString& path, const QString& reason);
  // The user closed the player window: it is paused and its panels are off
  // the screen; commands are for whichever player shows a clip next.
  void windowClosed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void receivedUpdateSliderNotification(const QVariant& object);
  void receivedManualPlaybackUpdateNotification(const QVariant& object);
  void moviePlaybackEndedNotification();
  void windowWillClose();
  void seekToFrame(int64_t index);
  int64_t displayedFrameIndex() const;
  void setButtonImages(uint32_t state);
  void resizeWindowTo(QSize size, bool animate);
  void centreWindow();
  QRect usableScreen() const;
  QRect wholeScreen() const;
  // Keeps a panel the user moved on the screen (inside the window in full screen).
  void keepMovedPanel(QWidget* panel);
  void showMessage(const QString& text);
  bool handleKey(int key);
  void setMetadata(const QVariantMap& metadata);
  void showPendingMetadata();
  // The table for the loaded clip and the toggle, to the engine and the title.
  void applyViewTransform();

  std::unique_ptr<QWidget> playerWindow_;
  std::unique_ptr<Ui::BRNQTPlayerWindow> ui_;
  QList<QMetaObject::Connection> observers_;
  bool openedOnce_ = false;
  bool fullScreen_ = false;
  QRect normalGeometry_;  // the window's place before full screen
  bool placing_ = false;  // while placePanels moves windows itself
  QStringList timecodeSeries_;
  uint32_t currentPlaybackState_ = Paused;
  std::shared_ptr<const QTMovie> loadedMovie_;
  ShotTimecode labels_;  // the running label: a shot's parts each from its own start
  QString moviePath_;
  QString lastLoadError_;
  QSize naturalSize_;
  double exactRate_ = 0.0;
  double movieDuration_ = 0.0;
  int64_t lastFrame_ = -1;
  int64_t pendingFrame_ = -1;  // the frame a seek is on its way to
  bool announcingSeek_ = false;  // while this window posts its own seek
  bool volumeMoved_ = false;     // the user set a volume: a late read gives way
  // The metadata the panel shows once the first frame is drawn.
  std::optional<QVariantMap> pendingMetadata_;
  bool loadShown_ = false;  // the last load's first frame is on screen
  std::function<ClipPlan(const QString& path)> planner_;
  CaptureEncoding encoding_;  // the loaded clip's
  QString titleName_;         // the loaded clip's file, with a shot's parts
  bool streamColourIsMapped_ = true;  // the loaded clip's
  bool viewAsRec709_ = true;
  ViewTransformChoice view_;  // what the engine shows the picture through
  QAction* viewAction_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // main thread only
};
