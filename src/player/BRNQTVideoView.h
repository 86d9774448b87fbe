#pragma once

#include <QImage>
#include <QSize>
#include <QWidget>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

struct mpv_handle;
struct mpv_render_context;
struct mpv_event;
struct mpv_event_end_file;
struct mpv_event_log_message;
class QOpenGLContext;
class QWindow;

// The movie view: libmpv's render API drawing into a native OpenGL window
// inside the widget (presented directly, not composed again). mpv's
// events arrive through its wakeup callback, which only queues a call to
// the main thread; everything else (commands, properties, drawing) runs on
// the main thread. For every frame time the engine reports (time-pos) the
// view posts "BRNQTVideoCurrentTimeUpdatedByPlayback" with the time in
// seconds. time-pos is the per-frame source because nothing else names the
// frame drawn: the render context's update callback fires per frame but
// carries no time, time-pos read there races the core (a frame labelled
// twice, or one ahead playing backward), and estimated-frame-number sends
// no change notifications. Coalesced time-pos events skip a label; once
// playback stops, the label is that of the frame left on screen.
//
// The view's rate is the signed play rate: 0 while paused, 1 normal speed
// forward, negative backward (mpv has no negative speed: backward is
// play-dir=backward with the magnitude as speed).
class BRNQTVideoView : public QWidget {
  Q_OBJECT

 public:
  // What the engine needs to know about a clip, from the movie layer.
  struct Source {
    QString path;
    QStringList soundFiles;     // separate sound files, each once
    int mainSoundTracks = 0;    // the movie file's own sound tracks
    int addedSoundTracks = 0;   // sound tracks in all soundFiles together
    int addedChannels = 0;      // channels of those tracks together
    bool intraOnly = false;     // every picture decodes alone
    double frameRate = 0.0;     // exact picture rate; 0 unknown (seeks go unchecked)
    QSize pictureSize;          // of the video track; empty without one
    // The file's header named every stream fully (QTMovie::headerIsComplete):
    // the engine then opens it without a stream information pass of its own.
    bool streamsKnown = false;
    // A shot of several files, played as one movie: each part's file, the
    // time it plays for (its frames at the exact rate) and its separate
    // sound files in the channel order of soundFiles. Empty for one file.
    struct Part {
      QString path;
      double seconds = 0.0;
      QStringList soundFiles;
    };
    QList<Part> parts;
  };

  explicit BRNQTVideoView(QWidget* parent = nullptr);
  ~BRNQTVideoView() override;

  // The picture keeps its shape whatever the view's shape.
  static constexpr bool preservesAspectRatio() { return true; }

  // False when libmpv could not be set up (engineError() says why).
  bool isEngineReady() const { return handle_ != nullptr; }
  QString engineError() const { return engineError_; }

  // Starts loading the clip (asynchronous: movieLoaded or loadFailed follows);
  // the clip opens paused on its first frame.
  bool loadSource(const Source& source);
  // A load whose clip is still being checked: the engine starts on it at
  // once, but none of its pictures reach the screen, nor its times the
  // labels, until confirmLoad(). abandonLoad() puts back the clip shown
  // before it, at its time and rate, its last picture staying on screen
  // meanwhile (with none before it, the engine is stopped). A load while
  // one is held replaces the held one.
  bool loadSourceTentatively(const Source& source);
  // Its opening, end and failure are told once it is confirmed, never
  // when abandoned.
  void confirmLoad();
  void abandonLoad();
  // Handles what the engine has reported now, for callers that keep this
  // thread busy while a load is held or its first picture awaited.
  void processEngineEvents();
  bool isHoldingPictures() const { return hold_ != Hold::None; }
  // A tentative load's own first picture has been drawn and waits, held,
  // to be shown.
  bool holdsLoadPicture() const { return hold_ == Hold::Tentative && heldPictureDrawn_; }
  // Whether two descriptions of one clip load it alike in the engine (the
  // header's first answers against the full ones).
  static bool loadsAlike(const Source& a, const Source& b);
  bool hasMovie() const { return hasMovie_; }
  // Whether a picture the engine hands over reaches the screen now (the
  // drawing context exists and the window is on screen).
  bool canShowPictures() const;
  // The user shader the picture is shown through (a view table on the
  // GPU); "" shows it unchanged. The table takes the decoded RGB and gives
  // Rec.709 / Rec.1886 display values, so where the engine would map the
  // picture again after it (an HLG or PQ stream, ViewTransformChoice::
  // streamColourIsMapped) the stream's own colour tags are set aside
  // meanwhile. Sent only when it changes; applies at once and to the next load.
  void setViewShader(const QString& shaderPath, bool streamColourIsMapped = true);
  QString viewShader() const { return viewShader_; }
  // Stops and closes the clip the engine has or is opening.
  void unload();
  // Makes the window's native surfaces (without showing them) and the
  // engine's drawing context now, so that the first clip's load goes to the
  // engine at once instead of after the window's first showing. Nothing
  // when drawing is set up already.
  void prepareDrawing();
  // Draws a frame the engine has handed over and waits on, now: for callers
  // that keep this thread busy (the engine stalls until it is drawn).
  void drawPendingFrame();

  void play();
  void pause();
  bool isPaused() const { return paused_; }
  double rate() const { return paused_ ? 0.0 : rate_; }
  // A non-zero rate plays at once; 0 pauses.
  void setRate(double rate);
  // An exact seek to an absolute time of the clip. Where the demuxer's seek
  // lands past the frame asked for (MPEG-TS resumes decoding at the next
  // keyframe), the seek is made again from further back until it lands on
  // that frame; the distance found is kept for the clip's later seeks.
  void seekToTime(double seconds);
  // A seek has been asked for and its frame is not settled on screen yet.
  bool seekPending() const { return std::isfinite(seekTarget_); }
  // How far before its target the demuxer now starts a seek, in seconds.
  double seekLeadIn() const { return seekLeadIn_; }
  // The exact picture rate, when the clip's own turned out wrong.
  void setFrameRate(double rate) { frameRate_ = rate; }
  // The time of the frame last reported by the engine.
  double currentTime() const { return currentTime_; }
  // The engine's duration; NaN while unknown.
  double duration() const { return duration_; }
  int framesDrawn() const { return framesDrawn_; }
  // The frame on screen drawn again into an image (null before the first draw).
  QImage grabFramebuffer();
  // Files the engine opened whose own first frame has been drawn since.
  int loadsShown() const { return loadsShown_; }
  // Loads the engine failed (loadFailed told), counted.
  int loadFailures() const { return loadFailures_; }
  // Loads and seeks whose frame has been drawn (the engine reports each once
  // that frame is on screen), and when the last such frame was drawn, on the
  // steady clock in nanoseconds (steadyNanoseconds()).
  int settledCount() const { return settledCount_; }
  int64_t settledFrameDrawnAt() const { return settledFrameDrawnAt_; }
  static int64_t steadyNanoseconds();

  // A property of the engine as text ("" when it has none), for tests and
  // diagnostics; track-list entries as maps. These wait for the engine, and
  // commands reach it asynchronously: a read may come before a command's
  // effect.
  QString propertyString(const char* name) const;
  QVariantList trackList() const;

  // The audio graph for separate sound files: the files' tracks are the
  // engine's audio tracks firstTrack .. firstTrack+trackCount-1 (mpv counts
  // the movie's own tracks first), merged into one fixed stereo output
  // (even channels left, odd right; one mono channel on both). "" without
  // tracks.
  static QString soundGraph(int firstTrack, int trackCount, int channels);
  // The engine's address of a shot: its parts one after the other on one
  // timeline, each cut to its length, and each sound channel a track of
  // its own whose parts follow their pictures. Every path is written with
  // its byte length, so any character in a name is safe.
  static QByteArray shotAddress(const QList<Source::Part>& parts);
  // Whether pictures of the codec decode alone (backward play needs larger
  // batches only there).
  static bool codecIsIntraOnly(const QString& codecName);

 Q_SIGNALS:
  void movieLoaded();
  void loadFailed(const QString& reason);
  void firstFrameDrawn();
  // A load's first frame is on screen (loadsShown() has just grown).
  void loadShown();
  void frameDrawn();
  // A load's or seek's frame is on screen (settledCount() has just grown).
  void settled();
  // The rate the engine measured from the times of a loaded clip's first
  // pictures.
  void frameRateMeasured(double rate);
  void movieDidEnd();
  void timeChanged(double seconds);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct HandleDeleter {
    void operator()(mpv_handle* handle) const;
  };
  struct RenderDeleter {
    void operator()(mpv_render_context* context) const;
  };

  void drainEvents();
  void renderUpdate();
  void freeRenderContext();
  void setDirection(bool backward);
  bool startPendingLoad();
  bool startLoad(const Source& source, double startSeconds);
  void startedFile(int64_t entry);
  void releaseRestoredHold();
  void announce(const std::function<void()>& signal);
  void settle();
  void restarted();
  // One handler per engine event.
  void logMessage(const mpv_event_log_message& message);
  void playbackRestarted();
  void propertyRead(const mpv_event& event);
  void commandAnswered(const mpv_event& event);
  void fileLoaded();
  void fileEnded(const mpv_event_end_file& end);
  void propertyChanged(const mpv_event& event);
  void timePosChanged(double seconds);
  void seekLanded(double seconds);
  void sendSeek();
  void setCurrentTime(double seconds);
  void initializeDrawing();
  QSize pixelSize() const;
  // Draws the engine's frame into a framebuffer (0: the window's back buffer).
  void renderFrame(unsigned framebuffer = 0, QSize size = QSize());
  void present();

  std::unique_ptr<mpv_handle, HandleDeleter> handle_;
  std::unique_ptr<mpv_render_context, RenderDeleter> render_;
  QString engineError_;
  QString lastEngineError_;
  QByteArray pendingPath_;
  QByteArray pendingOptions_;  // the pending load's own options ("start=...")
  // Holding pictures back: a tentative load being checked, or the clip it
  // replaced being put back (until that file is loaded again).
  enum class Hold { None, Tentative, Restoring };
  Hold hold_ = Hold::None;
  std::optional<Source> shownSource_;  // the clip last confirmed
  Source heldSource_;
  bool heldPictureDrawn_ = false;  // a picture of the file held has been drawn since it loaded
  QList<std::function<void()>> heldSignals_;
  // Where the confirmed clip stood when a tentative load replaced it.
  double restoreTime_ = 0.0;
  double restoreRate_ = 0.0;
  // The engine's playlist entries: of the latest load (from its command's
  // answer), the file started last, the file loaded last; -1 unknown.
  QList<uint64_t> loadsUnanswered_;
  int64_t latestEntry_ = -1;
  bool latestAnswered_ = false;
  int64_t startedEntry_ = -1;
  int64_t loadedEntry_ = -2;  // -2: no file loaded since the latest load was sent
  std::atomic<bool> wakeupQueued_{false};
  std::atomic<bool> renderRequested_{false};
  bool hasMovie_ = false;
  bool paused_ = true;
  bool backward_ = false;
  bool newFrame_ = false;
  bool ended_ = false;
  bool intraOnly_ = false;
  // The sound options last sent to the engine.
  bool soundOptionsSet_ = false;
  bool batchSet_ = false;
  QByteArray decoderThreads_;
  QByteArray probeInfo_;
  QStringList soundFiles_;
  QString viewShader_;
  bool streamColourSetAside_ = false;
  QString soundGraph_;
  double rate_ = 1.0;
  double currentTime_ = 0.0;
  double duration_;
  int framesDrawn_ = 0;
  uint64_t framesRendered_ = 0;  // names the frame a timed present is for
  int loadsShown_ = 0;
  int loadFailures_ = 0;
  // Where the latest load stands: handed to the engine (or waiting for the
  // render context), its file opened, the engine restarted on it; back to
  // Idle once its first frame is drawn and settled, or when it fails or is
  // unloaded.
  enum class LoadPhase { Idle, Opening, Opened, Restarted };
  LoadPhase loadPhase_ = LoadPhase::Idle;
  QWindow* surface_;                  // owned by its container, a child widget
  std::unique_ptr<QOpenGLContext> context_;
  bool backBufferCurrent_ = false;    // the back buffer holds the engine's latest picture
  bool newFrameIsVideo_ = false;      // the frame waiting to be presented is a video frame, not a redraw
  bool paintedSinceSettled_ = false;  // a frame was drawn since the engine last settled
  bool settleAwaitsPaint_ = false;    // the engine settled before its frame was drawn
  int settledCount_ = 0;
  // Exact seeks: the latest target (NaN when none is on its way), the seek
  // commands the engine has not taken yet, the count of seeks sent (a
  // landing read answers only the latest), the retries of this target and
  // the demuxer lead-in learnt for the clip.
  double frameRate_ = 0.0;
  double seekTarget_ = NAN;
  double leadInSent_ = 0.0;
  int seeksUnanswered_ = 0;
  uint64_t seekSerial_ = 0;
  uint64_t landingSerial_ = 0;
  int seekRetries_ = 0;
  double seekLeadIn_ = 0.0;
  // Where the last checked seek landed, while paused there: a time-pos
  // change that says otherwise is read again first (the change of an
  // earlier landing can arrive after the read).
  double landedTime_ = NAN;
  double observedTime_ = NAN;  // time-pos's last value, applied or not
  uint64_t loadSerial_ = 0;  // a rate measured for an earlier load is dropped
  uint64_t rateAskedAtLoad_ = 0;
  int64_t lastFrameDrawnAt_ = 0;
  int64_t settledFrameDrawnAt_ = 0;
};
