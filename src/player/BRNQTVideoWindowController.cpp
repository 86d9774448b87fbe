#include "player/BRNQTVideoWindowController.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QTableWidget>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <functional>
#include <future>
#include <thread>
#include <tuple>
#include <utility>
#include <limits>
#include <memory>
#include <vector>
#include <optional>

#include "base/Diagnostics.h"
#include "base/NotificationCenter.h"
#include "base/ThreadPriority.h"
#include "platform/QTMovie.h"
#include "player/AudioUtilities.h"
#include "player/BRNQTVideoPlaybackPanel.h"
#include "player/BRNQTVideoSlider.h"
#include "player/BRNQTVideoView.h"
#include "player/PanelPlacement.h"
#include "ui_BRNQTPlayerWindow.h"
#include "timecode/TimecodeUtilities.h"

namespace {

const QString kTimeUpdatedByPlayback = QStringLiteral("BRNQTVideoCurrentTimeUpdatedByPlayback");
const QString kTimeManuallyUpdated = QStringLiteral("BRNQTVideoCurrentTimeManuallyUpdated");
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kMaxShuttleRate = 10.0;

bool known(double duration) { return std::isfinite(duration) && duration > 0.0; }

// Truncation towards zero into the 32-bit range (NaN gives 0).
int32_t truncated(double seconds) {
  if (!std::isfinite(seconds)) return seconds > 0 ? std::numeric_limits<int32_t>::max() : 0;
  return static_cast<int32_t>(std::clamp(std::trunc(seconds), double(std::numeric_limits<int32_t>::min()),
                                         double(std::numeric_limits<int32_t>::max())));
}

// Everything a clip needs before it is shown, gathered without touching the window.
struct PreparedMovie {
  BRNQTVideoView::Source source;
  QSize naturalSize;
  double exactRate = 0.0;
  double duration = kNaN;
  int64_t lastFrame = -1;
  std::vector<int64_t> partFrames;  // a shot's: the frames of each part, in order
};

// What the engine and the labels need from the opened movie; the separate
// sound files' tracks were counted when they were gathered.
std::optional<PreparedMovie> prepare(const QTMovie& movie, const QString& path, QString* error) {
  if (!movie.hasVideo() && !movie.hasAudio()) {
    *error = QStringLiteral("the file has neither picture nor sound");
    return std::nullopt;
  }
  PreparedMovie prepared;
  prepared.source.path = path;
  prepared.source.mainSoundTracks = movie.tracksOfMediaType(QTMediaType::Sound).size();
  prepared.naturalSize = movie.naturalSize();
  prepared.source.pictureSize = prepared.naturalSize;
  const QList<QTTrack> video = movie.tracksOfMediaType(QTMediaType::Video);
  double videoDuration = movie.duration().isIndefinite() ? kNaN : movie.duration().seconds();
  prepared.duration = videoDuration;
  if (!video.isEmpty()) {
    const QTTrack& track = video.first();
    prepared.exactRate = track.exactFrameRate();
    prepared.source.intraOnly = BRNQTVideoView::codecIsIntraOnly(track.codecName);
    prepared.source.frameRate = prepared.exactRate;
    if (const std::optional<int64_t> frames = movie.videoFrameCount()) prepared.lastFrame = std::max<int64_t>(0, *frames - 1);
  }
  return prepared;
}

// A part's playing time: its frames at the exact rate, so that part k
// starts on the shot's timeline exactly where the frames before it end.
// A container whose rate counts fields (its length twice the frames at that
// rate) is played whole instead (0: not cut).
double partSeconds(const PreparedMovie& part) {
  if (part.lastFrame < 0 || !(part.exactRate > 0.0)) return 0.0;
  const double seconds = double(part.lastFrame + 1) / part.exactRate;
  if (known(part.duration) && std::abs(part.duration - seconds) > 0.1 * part.duration) return 0.0;
  return seconds;
}

// The first part's movie becomes the shot's: the parts one after the other,
// each with the sound files of the channels the first part plays, and the
// frames and length of all. False (with the reason) when a part does not
// open, has no picture, runs at another rate or a sound file of it is not
// there.
bool joinParts(const ClipPlan& plan, const QList<qsizetype>& keptChannels,
               const std::vector<std::optional<PreparedMovie>>& later, const std::vector<QString>& errors,
               PreparedMovie* shot, QString* error) {
  const auto soundOf = [&](qsizetype part) {
    const QStringList named = part == 0 ? plan.soundFiles : plan.laterSoundFiles.value(part - 1);
    QStringList files;
    for (qsizetype channel : keptChannels) files.append(named.value(channel));
    return files;
  };
  if (!(shot->exactRate > 0.0) || shot->lastFrame < 0) {
    *error = QStringLiteral("its first part has no picture of known length");
    return false;
  }
  shot->source.parts.append({plan.parts.first(), partSeconds(*shot), soundOf(0)});
  // The shot's length: the parts as they are played.
  const auto playedFor = [](const PreparedMovie& part) {
    const double cut = partSeconds(part);
    return cut > 0.0 ? cut : known(part.duration) ? part.duration : 0.0;
  };
  int64_t frames = shot->lastFrame + 1;
  shot->partFrames = {frames};
  double seconds = playedFor(*shot);
  for (size_t i = 0; i < later.size(); ++i) {
    const QString name = QFileInfo(plan.parts.at(qsizetype(i) + 1)).fileName();
    const std::optional<PreparedMovie>& part = later.at(i);
    if (!part) {
      *error = QStringLiteral("its part %1 cannot be opened: %2").arg(name, errors.at(i));
      return false;
    }
    if (part->lastFrame < 0 || !(part->exactRate > 0.0)) {
      *error = QStringLiteral("its part %1 has no picture of known length").arg(name);
      return false;
    }
    if (std::abs(part->exactRate - shot->exactRate) > 1e-6 * shot->exactRate) {
      *error = QStringLiteral("its part %1 runs at %2 frames a second, not %3")
                   .arg(name).arg(part->exactRate).arg(shot->exactRate);
      return false;
    }
    const QStringList sound = soundOf(qsizetype(i) + 1);
    for (const QString& file : sound) {
      if (!QFileInfo(file).isFile()) {
        *error = QStringLiteral("its sound file %1 is missing").arg(file);
        return false;
      }
    }
    shot->source.parts.append({plan.parts.at(qsizetype(i) + 1), partSeconds(*part), sound});
    frames += part->lastFrame + 1;
    shot->partFrames.push_back(part->lastFrame + 1);
    seconds += playedFor(*part);
  }
  shot->lastFrame = frames - 1;
  shot->duration = seconds > 0.0 ? seconds : kNaN;
  return true;
}

// The separate sound files that play: each once, the channel each stands
// for, and their sound tracks and channels together.
struct SoundFiles {
  QStringList files;
  QList<qsizetype> keptChannels;
  int tracks = 0;
  int channels = 0;
};

SoundFiles gatherSoundFiles(const ClipPlan& plan) {
  // The engine loads every sound track of each separate sound file: they
  // are counted so that the audio graph names exactly the tracks that
  // exist. Files that are there but do not open are skipped.
  SoundFiles sound;
  for (const QString& file : plan.soundFiles) {
    const QTMovie movie(file);
    QList<QTTrack> tracks;
    for (const QTTrack& track : movie.tracksOfMediaType(QTMediaType::Sound))
      if (!track.codecName.isEmpty()) tracks.append(track);
    if (!movie.isValid() || tracks.isEmpty()) {
      Diagnostics::log(QStringLiteral("Skipped sound file %1: %2")
                           .arg(file, movie.isValid() ? QStringLiteral("no sound track") : movie.errorString()));
      continue;
    }
    if (!sound.files.contains(file)) {
      sound.files.append(file);
      sound.keptChannels.append(plan.soundFiles.indexOf(file));
    }
    for (const QTTrack& track : tracks) {
      ++sound.tracks;
      sound.channels += std::max(1, track.channels);
    }
  }
  return sound;
}

BRNQTVideoView::Source withSound(BRNQTVideoView::Source source, const SoundFiles& sound) {
  source.soundFiles = sound.files;
  source.addedSoundTracks = sound.tracks;
  source.addedChannels = sound.channels;
  return source;
}

BRNQTVideoWindowController::PreparedClip completeClip(const ClipPlan& plan, std::shared_ptr<const QTMovie> opened, const PreparedMovie& movie, const SoundFiles& sound) {
  BRNQTVideoWindowController::PreparedClip prepared;
  prepared.source = withSound(movie.source, sound);
  prepared.source.streamsKnown = opened->headerIsComplete();
  prepared.naturalSize = movie.naturalSize;
  prepared.exactRate = movie.exactRate;
  prepared.duration = movie.duration;
  prepared.lastFrame = movie.lastFrame;
  prepared.streamColourIsMapped =
      ViewTransformChoice::streamColourIsMapped(opened->colorTransfer(), opened->colorPrimaries(), movie.naturalSize);
  // Frames are counted at the picture stream's own rate; the family's rate
  // stands in only where the stream has none.
  const double rate = prepared.exactRate > 0.0 ? prepared.exactRate : plan.frameRate > 0.0 ? plan.frameRate : 29.97;
  prepared.labels = ShotTimecode(
      SmpteTimecode(rate, plan.hasFacts ? plan.startTimecode : TimecodeUtilities::defaultTimecode(), plan.dropFrame));
  int64_t partBegins = 0;
  for (size_t i = 0; i + 1 < movie.partFrames.size(); ++i) {
    partBegins += movie.partFrames.at(i);
    prepared.labels.appendPart(partBegins, plan.laterStarts.value(qsizetype(i)));
  }
  prepared.movie = opened;
  return prepared;
}

// A small decode of the movie's picture on a worker of its own pool, at a
// lower priority than the engine's decoders; a caller that stops waiting
// for the answer does not wait for the worker either.
std::shared_future<bool> testPictureDecode(const std::shared_ptr<const QTMovie>& movie) {
  static QThreadPool pool;
  auto answer = std::make_shared<std::promise<bool>>();
  std::shared_future<bool> decodes = answer->get_future().share();
  pool.start([movie, answer] {
    ThreadPriority::lowerCurrentThread();
    answer->set_value(!movie->posterFrame(QSize(64, 64)).isNull());
  });
  return decodes;
}

// How long the engine's first picture is awaited before a test decode
// asks whether there can be one.
constexpr std::chrono::milliseconds kPictureTestAfter{250};

// A damaged picture or a codec without a decoder still answers no: until
// pictureCame() the engine's reports are handled and the frames it waits
// on drawn here; when no picture has come after a while (or none can reach
// the screen yet: the window is not on screen), a small test decode asks
// whether one can. The engine's own failure ends the wait too (told as
// after any load). False only when the test decode answered no.
bool awaitPicture(BRNQTVideoView* view, const std::shared_ptr<const QTMovie>& movie,
                  const std::function<bool()>& pictureCame) {
  if (!movie->hasVideo()) return true;
  std::shared_future<bool> decodes;
  const int failuresBefore = view->loadFailures();
  const auto waitFrom = std::chrono::steady_clock::now();
  while (!pictureCame() && view->loadFailures() == failuresBefore) {
    if (decodes.valid() && decodes.wait_for(std::chrono::milliseconds(1)) == std::future_status::ready)
      return decodes.get();
    if (!decodes.valid() &&
        (!view->canShowPictures() || std::chrono::steady_clock::now() - waitFrom >= kPictureTestAfter))
      decodes = testPictureDecode(movie);
    view->processEngineEvents();
    view->drawPendingFrame();
    if (!decodes.valid()) std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return true;
}

}  // namespace

BRNQTVideoWindowController::BRNQTVideoWindowController(const QString& windowNibName, QObject* parent)
    : QObject(parent), playerWindow_(std::make_unique<QWidget>()), ui_(std::make_unique<Ui::BRNQTPlayerWindow>()) {
  Q_UNUSED(windowNibName);  // one description: BRNQTPlayerWindow
  ui_->setupUi(playerWindow_.get());
  // The panels float above the player window as tool windows of their own.
  for (QWidget* panel : {static_cast<QWidget*>(ui_->panelPlaybackControls), static_cast<QWidget*>(ui_->panelTimecode),
                         static_cast<QWidget*>(ui_->panelMetadata)}) {
    ui_->playerLayout->removeWidget(panel);
    panel->setParent(playerWindow_.get(), Qt::Tool);
    panel->installEventFilter(this);
    panel->hide();
  }
  ui_->panelMetadata->resize(360, 300);
  ui_->metadataTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  playerWindow_->installEventFilter(this);
  playerWindow_->setMinimumSize(160, 90);

  NotificationCenter& centre = NotificationCenter::defaultCenter();
  observers_.append(centre.addObserver(this, kTimeUpdatedByPlayback,
                                       [this](const QVariant& object) { receivedUpdateSliderNotification(object); }));
  observers_.append(centre.addObserver(
      this, kTimeManuallyUpdated, [this](const QVariant& object) { receivedManualPlaybackUpdateNotification(object); }));
  connect(ui_->movieView, &BRNQTVideoView::movieDidEnd, this, &BRNQTVideoWindowController::moviePlaybackEndedNotification);
  connect(ui_->movieView, &BRNQTVideoView::firstFrameDrawn, this, &BRNQTVideoWindowController::showPendingMetadata);
  // Once a seek's frame is on screen, the label and the next step start
  // from the frame it landed on.
  connect(ui_->movieView, &BRNQTVideoView::settled, this, [this] {
    if (pendingFrame_ < 0 || ui_->movieView->seekPending()) return;
    pendingFrame_ = -1;
    setSliderCurrentTime(ui_->movieView->currentTime());
  });
  // A container rate that counts fields (a Matroska default duration of one
  // field) is twice the rate the pictures come at: frames count at theirs.
  connect(ui_->movieView, &BRNQTVideoView::frameRateMeasured, this, [this](double measured) {
    if (!(exactRate_ > 0.0) || std::abs(2.0 * measured - exactRate_) > 0.01 * exactRate_) return;
    Diagnostics::log(QStringLiteral("Playback: %1 comes at %2 pictures a second, not %3")
                         .arg(QFileInfo(moviePath_).fileName()).arg(exactRate_ / 2.0).arg(exactRate_));
    exactRate_ /= 2.0;
    if (lastFrame_ >= 0) lastFrame_ = std::max<int64_t>(0, (lastFrame_ + 1) / 2 - 1);
    ui_->movieView->setFrameRate(exactRate_);
    setSliderCurrentTime(ui_->movieView->currentTime());
  });
  connect(ui_->movieView, &BRNQTVideoView::loadFailed, this, [this](const QString& reason) {
    const QString name = QFileInfo(moviePath_).fileName();
    Diagnostics::log(QStringLiteral("Cannot play %1: %2").arg(moviePath_, reason));
    pauseLoadedMovie();
    pendingMetadata_.reset();
    showMessage(QStringLiteral("\u201c%1\u201d cannot be played: %2").arg(name, reason));
    Q_EMIT movieFailed(moviePath_, reason);
  });
  connect(ui_->buttonPlayPause, &QPushButton::clicked, this, &BRNQTVideoWindowController::playPausePressed);
  connect(ui_->sliderProgress, &BRNQTVideoSlider::userMoved, this, &BRNQTVideoWindowController::videoSliderMoved);
  connect(ui_->sliderVolume, &QSlider::valueChanged, this, &BRNQTVideoWindowController::audioSliderMoved);
  setButtonImages(Paused);

  viewAsRec709_ = ViewTransformChoice::viewAsRec709();
  viewAction_ = new QAction(QStringLiteral("View as Rec.709"), playerWindow_.get());
  viewAction_->setCheckable(true);
  viewAction_->setChecked(viewAsRec709_);
  viewAction_->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+V")));
  viewAction_->setShortcutContext(Qt::WindowShortcut);
  playerWindow_->addAction(viewAction_);
  connect(viewAction_, &QAction::triggered, this, [this] { toggleViewAsRec709(); });

  // Show the system's volume when the sound server answers: opening the
  // player never writes it, nor waits for it. A move the user made meanwhile wins.
  AudioUtilities::volumeInBackground([this, alive = alive_](float volume) {
    if (!*alive || volumeMoved_) return;
    const QSignalBlocker block(ui_->sliderVolume);
    ui_->sliderVolume->setValue(static_cast<int>(std::lround(volume * 1000.0f)));
  });
}

BRNQTVideoWindowController::~BRNQTVideoWindowController() {
  *alive_ = false;
  for (const QMetaObject::Connection& observer : observers_) NotificationCenter::removeObserver(observer);
}

BRNQTVideoView* BRNQTVideoWindowController::movieView() const { return ui_->movieView; }
BRNQTVideoSlider* BRNQTVideoWindowController::sliderProgress() const { return ui_->sliderProgress; }
BRNQTVideoPlaybackPanel* BRNQTVideoWindowController::panelPlaybackControls() const {
  return ui_->panelPlaybackControls;
}
QPushButton* BRNQTVideoWindowController::buttonPlayPause() const { return ui_->buttonPlayPause; }
QLabel* BRNQTVideoWindowController::labelTimeRemaining() const { return ui_->labelTimeRemaining; }
QLabel* BRNQTVideoWindowController::labelTimePassed() const { return ui_->labelTimePassed; }
QSlider* BRNQTVideoWindowController::sliderVolume() const { return ui_->sliderVolume; }
QWidget* BRNQTVideoWindowController::panelTimecode() const { return ui_->panelTimecode; }
QLabel* BRNQTVideoWindowController::labelTimecode() const { return ui_->labelTimecode; }
QWidget* BRNQTVideoWindowController::panelMetadata() const { return ui_->panelMetadata; }
QTableWidget* BRNQTVideoWindowController::metadataTable() const { return ui_->metadataTable; }
QLabel* BRNQTVideoWindowController::labelMessage() const { return ui_->labelMessage; }

// ---- Loading ----

void BRNQTVideoWindowController::setViewAsRec709(bool on) {
  viewAsRec709_ = on;
  applyViewTransform();
}

void BRNQTVideoWindowController::toggleViewAsRec709() {
  setViewAsRec709(!viewAsRec709_);
  ViewTransformChoice::setViewAsRec709(viewAsRec709_);
}

void BRNQTVideoWindowController::applyViewTransform() {
  view_ = viewAsRec709_ ? ViewTransformChoice::forEncoding(encoding_) : ViewTransformChoice();
  ui_->movieView->setViewShader(view_.shaderPath, streamColourIsMapped_);
  if (viewAction_) viewAction_->setChecked(viewAsRec709_);
  if (moviePath_.isEmpty()) return;
  const QString name = titleName_.isEmpty() ? QFileInfo(moviePath_).fileName() : titleName_;
  playerWindow_->setWindowTitle(view_.isActive() ? QStringLiteral("%1 — %2").arg(name, view_.label) : name);
}

bool BRNQTVideoWindowController::loadMovieFile(const QString& path) {
  return load(planner_ ? planner_(path) : ClipPlan::forPath(path));
}

std::optional<BRNQTVideoWindowController::PreparedClip> BRNQTVideoWindowController::prepareClip(
    const ClipPlan& plan, std::shared_ptr<const QTMovie> opened, QString* error) {
  const QString& path = plan.path;
  // A channel the clip names whose file is gone makes a clip that cannot
  // play as recorded: it is refused, not played silent on that side.
  if (!plan.missingSoundFiles.isEmpty()) {
    *error = QStringLiteral("its sound file %1 is missing").arg(plan.missingSoundFiles.join(QStringLiteral(", ")));
    return std::nullopt;
  }
  // A movie opened by the caller is used only when it is this file's.
  if (opened && (opened->filePath() != path || !opened->isValid())) opened.reset();
  // The movie layer opens the file on a worker while the sound files are counted.
  std::future<std::pair<std::shared_ptr<const QTMovie>, QString>> opening;
  if (!opened) {
    opening = std::async(std::launch::async, [path] {
      QString reason;
      std::shared_ptr<const QTMovie> movie = QTMovie::movieWithFile(path, &reason);
      return std::make_pair(std::move(movie), reason);
    });
  }
  // The later parts of a shot open on workers meanwhile too.
  std::vector<std::future<std::optional<PreparedMovie>>> laterParts;
  auto partErrors = std::make_shared<std::vector<QString>>(std::max<qsizetype>(0, plan.parts.size() - 1));
  for (qsizetype i = 1; i < plan.parts.size(); ++i) {
    laterParts.push_back(std::async(std::launch::async, [part = plan.parts.at(i), partErrors, i] {
      QString reason;
      const std::shared_ptr<const QTMovie> movie = QTMovie::movieWithFile(part, &reason);
      std::optional<PreparedMovie> prepared = movie ? prepare(*movie, part, &reason) : std::nullopt;
      if (!prepared) (*partErrors)[i - 1] = reason.isEmpty() ? QStringLiteral("it does not open as a movie") : reason;
      return prepared;
    }));
  }
  const SoundFiles sound = gatherSoundFiles(plan);
  if (!opened) std::tie(opened, *error) = opening.get();
  std::vector<std::optional<PreparedMovie>> later;
  for (auto& part : laterParts) later.push_back(part.get());
  if (!opened) {
    if (error->isEmpty()) *error = QStringLiteral("the file does not open as a movie");
    return std::nullopt;
  }
  std::optional<PreparedMovie> movie = prepare(*opened, path, error);
  if (!movie) return std::nullopt;
  if (plan.isShot() && !joinParts(plan, sound.keptChannels, later, *partErrors, &*movie, error)) return std::nullopt;
  return completeClip(plan, std::move(opened), *movie, sound);
}

std::optional<BRNQTVideoWindowController::PreparedClip> BRNQTVideoWindowController::prepareAhead(
    const ClipPlan& plan, const QString& shaderPath, QString* error, bool* held) {
  *held = false;
  const QString& path = plan.path;
  // The header alone (a fraction of a millisecond) tells the engine enough
  // to start; the stream information pass, which may decode several
  // pictures, runs on a worker meanwhile, and the engine's pictures are
  // held back until it agrees.
  auto movie = std::make_shared<QTMovie>(path, QTMovie::Stage::HeaderOnly);
  const auto refused = [&] {
    *error = movie->errorString().isEmpty() ? QStringLiteral("the file does not open as a movie") : movie->errorString();
    return std::nullopt;
  };
  if (!movie->isValid()) return refused();
  QString ignored;
  const std::optional<PreparedMovie> early = movie->headerIsComplete() ? prepare(*movie, path, &ignored) : std::nullopt;
  const bool earlyColourIsMapped =
      early && ViewTransformChoice::streamColourIsMapped(movie->colorTransfer(), movie->colorPrimaries(), early->naturalSize);
  std::future<bool> completing = std::async(std::launch::async, [movie] { return movie->completeOpening(); });
  const SoundFiles sound = gatherSoundFiles(plan);
  BRNQTVideoView* view = ui_->movieView;
  BRNQTVideoView::Source sent;
  if (early) {
    sent = withSound(early->source, sound);
    sent.streamsKnown = true;
    view->setViewShader(shaderPath, earlyColourIsMapped);
    *held = view->loadSourceTentatively(sent);
  }
  // The engine stalls until each picture it hands over is drawn (held
  // back, with its reports, while the load is tentative).
  while (completing.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
    if (*held) view->processEngineEvents();
    view->drawPendingFrame();
  }
  if (!completing.get()) return refused();
  std::optional<PreparedMovie> whole = prepare(*movie, path, error);
  if (!whole) return std::nullopt;
  PreparedClip prepared = completeClip(plan, movie, *whole, sound);
  // Answers that load the clip otherwise than the header's: loaded again.
  if (*held && (!BRNQTVideoView::loadsAlike(sent, prepared.source) ||
                prepared.streamColourIsMapped != earlyColourIsMapped)) {
    view->setViewShader(shaderPath, prepared.streamColourIsMapped);
    *held = view->loadSourceTentatively(prepared.source);
  }
  return prepared;
}

bool BRNQTVideoWindowController::load(const ClipPlan& plan, std::shared_ptr<const QTMovie> opened) {
  const QString& path = plan.path;
  try {
    QString error;
    const CaptureEncoding encoding = CaptureEncoding::fromTexts(plan.captureGamma, plan.captureGamut);
    const QString shaderPath = viewAsRec709_ ? ViewTransformChoice::forEncoding(encoding).shaderPath : QString();
    // One file the caller has not opened goes to the engine ahead of the
    // movie layer's full open; a shot needs its parts' lengths first.
    const bool callerOpened = opened && opened->filePath() == path && opened->isValid();
    const bool ahead = !plan.isShot() && !callerOpened && plan.missingSoundFiles.isEmpty() &&
                       ui_->movieView->isEngineReady();
    bool held = false;
    std::optional<PreparedClip> prepared =
        ahead ? prepareAhead(plan, shaderPath, &error, &held) : prepareClip(plan, std::move(opened), &error);
    if (prepared && !ui_->movieView->isEngineReady()) {
      error = ui_->movieView->engineError();
      prepared.reset();
    }
    BRNQTVideoView* view = ui_->movieView;
    // A held load refused: the clip on screen stays, as it was.
    const auto putBack = [this, view] {
      view->abandonLoad();
      applyViewTransform();
    };
    if (!prepared) {
      if (held) putBack();
      lastLoadError_ = error;
      Diagnostics::log(QStringLiteral("Cannot open %1: %2").arg(path, error));
      return false;
    }
    // The engine opens and decodes the file on its own threads from here,
    // through the clip's view table from its first frame.
    const int shownBefore = view->loadsShown();
    // A held load takes the window only once the engine has drawn its
    // first picture (held back) or the test decode says it has one: one
    // whose picture cannot be decoded leaves the clip on screen as it was.
    if (held && !awaitPicture(view, prepared->movie, [view] { return view->holdsLoadPicture(); })) {
      putBack();
      lastLoadError_ = QStringLiteral("its picture cannot be decoded");
      Diagnostics::log(QStringLiteral("Cannot open %1: %2").arg(path, lastLoadError_));
      return false;
    }
    if (!held) {
      view->setViewShader(shaderPath, prepared->streamColourIsMapped);
      if (!view->loadSource(prepared->source)) {
        lastLoadError_ = QStringLiteral("the playback engine refused the file");
        Diagnostics::log(QStringLiteral("Cannot open %1: %2").arg(path, lastLoadError_));
        return false;
      }
    }
    labels_ = prepared->labels;
    loadedMovie_ = prepared->movie;
    // The plan's metadata fills the panel once the first frame is on
    // screen; a plan without it leaves the panel to the caller.
    setMetadata({});
    pendingMetadata_ = plan.metadata.isEmpty() ? std::nullopt : std::optional<QVariantMap>(plan.metadata);
    loadShown_ = false;
    moviePath_ = path;
    naturalSize_ = prepared->naturalSize;
    exactRate_ = prepared->exactRate;
    movieDuration_ = prepared->duration;
    lastFrame_ = prepared->lastFrame;
    pendingFrame_ = -1;
    lastLoadError_.clear();
    ui_->labelMessage->hide();
    encoding_ = encoding;
    // A shot is named by its first file and the parts it plays (the
    // metadata names any that are missing).
    titleName_ = QFileInfo(path).fileName();
    if (plan.isShot()) titleName_ += QStringLiteral(" (%1 parts)").arg(plan.parts.size());
    streamColourIsMapped_ = prepared->streamColourIsMapped;
    applyViewTransform();
    ui_->sliderProgress->setMaxValue(known(movieDuration_) ? movieDuration_ : 0.0);
    ui_->sliderProgress->setDoubleValue(0.0);
    updateTimeRemainingLabel(0.0);
    resizeWindowTo(naturalSize_, true);
    centreWindow();
    playerWindow_->show();
    playerWindow_->raise();
    playerWindow_->activateWindow();
    // The window now belongs to this clip: its held picture and reports go out.
    if (held) {
      view->confirmLoad();
      return true;
    }
    if (!awaitPicture(view, prepared->movie, [view, shownBefore] { return view->loadsShown() > shownBefore; })) {
      view->unload();
      lastLoadError_ = QStringLiteral("its picture cannot be decoded");
      Diagnostics::log(QStringLiteral("Cannot open %1: %2").arg(path, lastLoadError_));
      showMessage(QStringLiteral("\u201c%1\u201d cannot be played: %2").arg(QFileInfo(path).fileName(), lastLoadError_));
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    Diagnostics::logException(e);
    lastLoadError_ = QString::fromLocal8Bit(e.what());
    return false;
  }
}

bool BRNQTVideoWindowController::loadMovie(const QTMovie& movie) {
  if (movie.filePath().isEmpty()) return false;
  return loadMovieFile(movie.filePath());
}

void BRNQTVideoWindowController::showMetadataDictionary(const QVariantMap& metadata) {
  pendingMetadata_.reset();
  setMetadata(metadata);
}

void BRNQTVideoWindowController::showMetadataOnceShown(const QVariantMap& metadata) {
  if (loadShown_) {
    showMetadataDictionary(metadata);
    return;
  }
  pendingMetadata_ = metadata;
}

void BRNQTVideoWindowController::showPendingMetadata() {
  loadShown_ = true;
  if (!pendingMetadata_) return;
  const QVariantMap metadata = std::move(*pendingMetadata_);
  pendingMetadata_.reset();
  setMetadata(metadata);
}

void BRNQTVideoWindowController::setMetadata(const QVariantMap& metadata) {
  QTableWidget* table = ui_->metadataTable;
  table->setRowCount(0);
  table->setRowCount(metadata.size());
  int row = 0;
  for (auto it = metadata.cbegin(); it != metadata.cend(); ++it, ++row) {
    const QVariant& value = it.value();
    const QString text = value.typeId() == QMetaType::QDateTime ? value.toDateTime().toString(Qt::ISODate)
                                                                : value.toString();
    table->setItem(row, 0, new QTableWidgetItem(it.key()));
    table->setItem(row, 1, new QTableWidgetItem(text));
  }
}

void BRNQTVideoWindowController::showMessage(const QString& text) {
  ui_->labelMessage->setText(text);
  ui_->labelMessage->show();
}

// ---- Play state ----

void BRNQTVideoWindowController::setButtonImages(uint32_t state) {
  QPushButton* button = ui_->buttonPlayPause;
  const bool playing = state == Playing;
  button->setProperty("image", playing ? QStringLiteral("pause.tiff") : QStringLiteral("play.tiff"));
  button->setProperty("alternateImage", playing ? QStringLiteral("pausepressed.tiff") : QStringLiteral("playpressed.tiff"));
  button->setIcon(button->style()->standardIcon(playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
}

bool BRNQTVideoWindowController::playLoadedMovie() {
  pendingFrame_ = -1;
  ui_->movieView->play();
  setButtonImages(Playing);
  currentPlaybackState_ = Playing;
  return true;
}

bool BRNQTVideoWindowController::pauseLoadedMovie() {
  ui_->movieView->pause();
  setButtonImages(Paused);
  currentPlaybackState_ = Paused;
  return true;
}

void BRNQTVideoWindowController::togglePlayState() {
  if (currentPlaybackState_ != Playing) {
    playLoadedMovie();
  } else {
    pauseLoadedMovie();
  }
}

void BRNQTVideoWindowController::playPausePressed() { togglePlayState(); }

double BRNQTVideoWindowController::rate() const { return ui_->movieView->rate(); }

// ---- Frames and seeking ----

double BRNQTVideoWindowController::duration() const {
  const double engine = ui_->movieView->duration();
  if (known(engine)) return engine;
  return known(movieDuration_) ? movieDuration_ : kNaN;
}

int64_t BRNQTVideoWindowController::frameIndexForTime(double seconds) const {
  const double rate = exactRate_ > 0.0 ? exactRate_ : labels_.first().nominal();
  if (!std::isfinite(seconds) || seconds <= 0.0 || rate <= 0.0) return 0;
  int64_t index = std::llround(std::min(seconds * rate, 1e15));
  if (lastFrame_ >= 0) index = std::min(index, lastFrame_);
  return index;
}

int64_t BRNQTVideoWindowController::displayedFrameIndex() const {
  return pendingFrame_ >= 0 ? pendingFrame_ : frameIndexForTime(ui_->movieView->currentTime());
}

void BRNQTVideoWindowController::seekToFrame(int64_t index) {
  if (!ui_->movieView->hasMovie() && moviePath_.isEmpty()) return;
  index = std::max<int64_t>(0, index);
  if (lastFrame_ >= 0) index = std::min(index, lastFrame_);
  const double rate = exactRate_ > 0.0 ? exactRate_ : labels_.first().nominal();
  const double time = rate > 0.0 ? double(index) / rate : 0.0;
  pendingFrame_ = index;
  ui_->movieView->seekToTime(time);
  ui_->sliderProgress->setDoubleValue(time);
  updateTimeRemainingLabel(time);
  // Others following playback learn where it went; this window's own
  // observer leaves the post alone (it would restart playback).
  announcingSeek_ = true;
  NotificationCenter::defaultCenter().postNotificationName(kTimeManuallyUpdated, time);
  announcingSeek_ = false;
}

void BRNQTVideoWindowController::advanceOneFrame() {
  pauseLoadedMovie();
  if (moviePath_.isEmpty()) return;
  seekToFrame(displayedFrameIndex() + 1);
}

void BRNQTVideoWindowController::stepBackOneFrame() {
  pauseLoadedMovie();
  if (moviePath_.isEmpty()) return;
  seekToFrame(displayedFrameIndex() - 1);
}

void BRNQTVideoWindowController::resetLoadeMovieToTheBeginning() {
  pauseLoadedMovie();
  if (moviePath_.isEmpty()) return;
  seekToFrame(0);
}

void BRNQTVideoWindowController::advanceLoadedMovieToTheEnd() {
  pauseLoadedMovie();
  if (moviePath_.isEmpty()) return;
  if (lastFrame_ >= 0) {
    seekToFrame(lastFrame_);
  } else if (known(duration())) {
    seekToFrame(frameIndexForTime(duration()));
  }
}

void BRNQTVideoWindowController::setCurrentMovieTime(double seconds) {
  if (moviePath_.isEmpty()) return;
  seekToFrame(frameIndexForTime(seconds));
}

// ---- Shuttle ----

double BRNQTVideoWindowController::nextForwardRate(double rate) {
  if (rate <= 0.0) return 1.0;
  if (rate == 1.0) return 2.0;
  return std::min(rate + rate * 0.5, kMaxShuttleRate);
}

double BRNQTVideoWindowController::nextBackwardRate(double rate) {
  if (rate >= 0.0) return -1.0;
  if (rate == -1.0) return -2.0;
  return std::max(rate + rate * 0.5, -kMaxShuttleRate);
}

void BRNQTVideoWindowController::shuttlePlaybackForward() {
  if (currentPlaybackState_ == Paused) playLoadedMovie();
  const double next = nextForwardRate(rate());
  Diagnostics::log(QString::asprintf("Forward Rate:%f", next));
  pendingFrame_ = -1;
  ui_->movieView->setRate(next);
}

void BRNQTVideoWindowController::shuttlePlaybackBackward() {
  const double next = nextBackwardRate(rate());
  pendingFrame_ = -1;
  ui_->movieView->setRate(next);
  if (currentPlaybackState_ == Paused) playLoadedMovie();
}

void BRNQTVideoWindowController::handlePlaybackCommand(PlaybackCommand command) {
  switch (command) {
    case 0: togglePlayState(); break;
    case 1: pauseLoadedMovie(); break;
    case 2: advanceOneFrame(); break;
    case 3: stepBackOneFrame(); break;
    case 4: shuttlePlaybackForward(); break;
    case 5: shuttlePlaybackBackward(); break;
    case 6: resetLoadeMovieToTheBeginning(); break;
    case 7: advanceLoadedMovieToTheEnd(); break;
    default: break;
  }
}

void BRNQTVideoWindowController::receivedPlaybackCommand(const QVariant& object) {
  if (!object.isValid() || object.isNull()) return;
  handlePlaybackCommand(object.toUInt());
}

// ---- Notifications ----

void BRNQTVideoWindowController::receivedUpdateSliderNotification(const QVariant& object) {
  if (!object.isValid() || object.isNull()) return;
  const double time = object.toDouble();
  if (pendingFrame_ >= 0 && frameIndexForTime(time) == pendingFrame_) pendingFrame_ = -1;
  setSliderCurrentTime(time);
}

void BRNQTVideoWindowController::receivedManualPlaybackUpdateNotification(const QVariant& object) {
  if (announcingSeek_) return;
  pauseLoadedMovie();
  if (object.isValid() && !object.isNull()) setCurrentMovieTime(object.toDouble());
  playLoadedMovie();
}

void BRNQTVideoWindowController::moviePlaybackEndedNotification() { pauseLoadedMovie(); }

// ---- Time display ----

QString BRNQTVideoWindowController::timeStringFromSeconds(int32_t seconds) {
  // A negative count has no time text: it shows as zero.
  seconds = std::max(seconds, 0);
  auto part = [](int32_t value) {
    return value > 9 ? QString::number(value) : QStringLiteral("0%1").arg(value);
  };
  return QStringLiteral("%1:%2:%3").arg(part(seconds / 3600), part((seconds % 3600) / 60), part(seconds % 60));
}

QString BRNQTVideoWindowController::elapsedText(double seconds, double duration) {
  double t = std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0;
  if (known(duration)) t = std::min(t, duration);
  return timeStringFromSeconds(truncated(t));
}

QString BRNQTVideoWindowController::remainingText(double seconds, double duration) {
  // A file still being written has no known end yet.
  if (!known(duration)) return QStringLiteral("---:--:--");
  const double t = std::isfinite(seconds) ? std::clamp(seconds, 0.0, duration) : 0.0;
  return QStringLiteral("-%1").arg(timeStringFromSeconds(truncated(duration - t)));
}

void BRNQTVideoWindowController::setSliderCurrentTime(double seconds) {
  ui_->sliderProgress->setDoubleValue(seconds);
  updateTimeRemainingLabel(seconds);
}

void BRNQTVideoWindowController::updateTimeRemainingLabel(double seconds) {
  const double total = duration();
  ui_->labelTimePassed->setText(elapsedText(seconds, total));
  ui_->labelTimeRemaining->setText(remainingText(seconds, total));
  const int64_t index = frameIndexForTime(seconds);
  ui_->labelTimecode->setText(labels_.labelAtFrame(index));
}

// ---- Scrubber and volume ----

void BRNQTVideoWindowController::videoSliderMoved() {
  const uint32_t state = currentPlaybackState_;
  pauseLoadedMovie();
  setCurrentMovieTime(ui_->sliderProgress->doubleValue());
  if (state == Playing) playLoadedMovie();
  Diagnostics::log(QStringLiteral("Slider Moved"));
}

void BRNQTVideoWindowController::audioSliderMoved() { updateAudioLevel(ui_->sliderVolume->value() / 1000.0f); }

void BRNQTVideoWindowController::updateAudioLevel(float volume) {
  {
    const QSignalBlocker block(ui_->sliderVolume);
    ui_->sliderVolume->setValue(static_cast<int>(std::lround(std::clamp(volume, 0.0f, 1.0f) * 1000.0f)));
  }
  volumeMoved_ = true;
  AudioUtilities::setVolumeInBackground(volume);
}

// ---- Panels ----

void BRNQTVideoWindowController::showPlaybackControls() {
  tieScrubberToBottomMiddle();
  // Its labels may have grown since it was last sized.
  QWidget* panel = ui_->panelPlaybackControls;
  if (panel->width() < panel->sizeHint().width()) panel->adjustSize();
  ui_->panelPlaybackControls->show();
  ui_->panelPlaybackControls->raise();
  placePanels();
}
void BRNQTVideoWindowController::hidePlaybackControls() { ui_->panelPlaybackControls->hide(); }
void BRNQTVideoWindowController::togglePlaybackControls() {
  ui_->panelPlaybackControls->isVisible() ? hidePlaybackControls() : showPlaybackControls();
}

void BRNQTVideoWindowController::setTimecodeVisibility(bool visible) {
  if (visible) {
    ui_->panelTimecode->adjustSize();
    ui_->panelTimecode->show();
    ui_->panelTimecode->raise();
    placePanels();
  } else {
    ui_->panelTimecode->hide();
  }
}
void BRNQTVideoWindowController::toggleTimecodeVisibility() { setTimecodeVisibility(!ui_->panelTimecode->isVisible()); }

void BRNQTVideoWindowController::setMetadataVisibility(bool visible) {
  if (visible) {
    ui_->panelMetadata->show();
    ui_->panelMetadata->raise();
    placePanels();
  } else {
    ui_->panelMetadata->hide();
  }
}
void BRNQTVideoWindowController::toggleMetadataVisibility() { setMetadataVisibility(!ui_->panelMetadata->isVisible()); }

QRect BRNQTVideoWindowController::usableScreen() const {
  QScreen* screen = playerWindow_->screen() ? playerWindow_->screen() : QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->availableGeometry() : QRect();
}

QRect BRNQTVideoWindowController::wholeScreen() const {
  QScreen* screen = playerWindow_->screen() ? playerWindow_->screen() : QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->geometry() : QRect();
}

void BRNQTVideoWindowController::placePanels() {
  if (placing_ || !playerWindow_->isVisible()) return;
  placing_ = true;
  QWidget* controls = ui_->panelPlaybackControls;
  QList<QWidget*> sides;
  for (QWidget* panel : {static_cast<QWidget*>(ui_->panelTimecode), static_cast<QWidget*>(ui_->panelMetadata)})
    if (panel->isVisible()) sides.append(panel);
  QList<QSize> sideSizes;
  for (QWidget* panel : sides) sideSizes.append(panel->frameGeometry().size());
  QList<QPoint> sidePlaces;
  if (fullScreen_) {
    const QRect screen = wholeScreen();
    if (controls->isVisible()) controls->move(PanelPlacement::controlsInFullScreen(controls->frameGeometry().size(), screen));
    sidePlaces = PanelPlacement::sidePanelsInFullScreen(sideSizes, screen);
  } else {
    const QRect screen = usableScreen();
    QRect frame = playerWindow_->frameGeometry();
    QRect occupied = frame;
    if (controls->isVisible()) {
      const QSize size = controls->frameGeometry().size();
      std::optional<QPoint> at = PanelPlacement::controlsBeside(size, frame, screen);
      if (!at) {
        // No room above or below: the window moves to the top of the
        // screen and gives up the height the controls need.
        const int cut = frame.height() + PanelPlacement::kGap + size.height() - screen.height();
        const int height = std::max(playerWindow_->minimumHeight(), playerWindow_->height() - std::max(cut, 0));
        frame = QRect(frame.x(), screen.top(), frame.width(), frame.height() - (playerWindow_->height() - height));
        playerWindow_->move(frame.topLeft());
        playerWindow_->resize(playerWindow_->width(), height);
        at = PanelPlacement::controlsBeside(size, frame, screen);
      }
      // A screen too small even for that: over the window's bottom edge.
      const QPoint place = at ? *at : PanelPlacement::controlsInFullScreen(size, frame);
      controls->move(place);
      occupied = occupied.united(QRect(place, size));
    }
    sidePlaces = PanelPlacement::sidePanels(sideSizes, frame, occupied, screen);
  }
  for (qsizetype i = 0; i < sides.size() && i < sidePlaces.size(); ++i) sides.at(i)->move(sidePlaces.at(i));
  placing_ = false;
}

void BRNQTVideoWindowController::keepMovedPanel(QWidget* panel) {
  if (placing_ || !panel->isVisible()) return;
  if (fullScreen_) {
    if (panel == ui_->panelPlaybackControls) enforceScrubberBounds();
    return;
  }
  const QPoint onScreen = PanelPlacement::keptInside(panel->frameGeometry(), usableScreen());
  if (onScreen != panel->frameGeometry().topLeft()) panel->move(onScreen);
}

// ---- Window sizes ----

void BRNQTVideoWindowController::resizeWindowTo(QSize size, bool animate) {
  Q_UNUSED(animate);  // the window system animates, or not
  if (fullScreen_) leaveFullScreen();
  if (size.isEmpty()) size = minimumWindowSize();
  QScreen* screen = playerWindow_->screen() ? playerWindow_->screen() : QGuiApplication::primaryScreen();
  if (screen != nullptr) {
    // The whole frame, title bar included, stays within the usable screen
    // (with room below for the controls when they are shown); a picture
    // larger than that is scaled down with its shape kept.
    const QRect frame = playerWindow_->frameGeometry();
    const QRect inner = playerWindow_->geometry();
    QSize margins(frame.width() - inner.width(), frame.height() - inner.height());
    if (ui_->panelPlaybackControls->isVisible())
      margins.rheight() += ui_->panelPlaybackControls->frameGeometry().height() + PanelPlacement::kGap;
    const QSize room = screen->availableGeometry().size() - margins;
    if (size.width() > room.width() || size.height() > room.height()) size = size.scaled(room, Qt::KeepAspectRatio);
  }
  playerWindow_->resize(size.expandedTo(playerWindow_->minimumSize()));
}

void BRNQTVideoWindowController::centreWindow() {
  QScreen* screen = playerWindow_->screen() ? playerWindow_->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  // The window and the controls below it are centred as one block.
  QRect block = playerWindow_->frameGeometry();
  const int below = ui_->panelPlaybackControls->isVisible()
                        ? ui_->panelPlaybackControls->frameGeometry().height() + PanelPlacement::kGap
                        : 0;
  block.setHeight(block.height() + below);
  block.moveCenter(screen->availableGeometry().center());
  playerWindow_->move(block.topLeft());
  placePanels();
}

void BRNQTVideoWindowController::updateDisplaySize(float factor) {
  if (!(factor > 0.0f)) return;
  const QSize base = naturalSize_.isEmpty() ? minimumWindowSize() : naturalSize_;
  resizeWindowTo(QSize(std::lround(base.width() * double(factor)), std::lround(base.height() * double(factor))), false);
  centreWindow();
}

void BRNQTVideoWindowController::fitDisplaySizeToHalfScreen() {
  QScreen* screen = playerWindow_->screen() ? playerWindow_->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  resizeWindowTo(screen->availableGeometry().size() / 2, false);
  centreWindow();
}

void BRNQTVideoWindowController::fitDisplaySizeToScreen() {
  QScreen* screen = playerWindow_->screen() ? playerWindow_->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  resizeWindowTo(screen->availableGeometry().size(), false);
  centreWindow();
}

void BRNQTVideoWindowController::toggleFullScreen() { fullScreen_ ? leaveFullScreen() : enterFullScreen(); }

void BRNQTVideoWindowController::enterFullScreen() {
  if (fullScreen_ || !playerWindow_->isVisible()) return;
  normalGeometry_ = playerWindow_->geometry();
  fullScreen_ = true;
  playerWindow_->showFullScreen();
  // Without a window manager nobody else gives the window the screen.
  const QRect screen = wholeScreen();
  if (playerWindow_->geometry() != screen) playerWindow_->setGeometry(screen);
  playerWindow_->raise();
  playerWindow_->activateWindow();
  for (QWidget* panel : {static_cast<QWidget*>(ui_->panelPlaybackControls), static_cast<QWidget*>(ui_->panelTimecode),
                         static_cast<QWidget*>(ui_->panelMetadata)})
    if (panel->isVisible()) panel->raise();
  placePanels();
}

void BRNQTVideoWindowController::leaveFullScreen() {
  if (!fullScreen_) return;
  fullScreen_ = false;
  playerWindow_->showNormal();
  if (normalGeometry_.isValid()) playerWindow_->setGeometry(normalGeometry_);
  placePanels();
}

void BRNQTVideoWindowController::enforceScrubberBounds() {
  QWidget* panel = ui_->panelPlaybackControls;
  const QPoint inside = PanelPlacement::keptInside(panel->frameGeometry(), playerWindow_->frameGeometry());
  if (inside != panel->frameGeometry().topLeft()) panel->move(inside);
}

void BRNQTVideoWindowController::tieScrubberToBottomMiddle() {
  if (openedOnce_) return;
  openedOnce_ = true;
  QWidget* panel = ui_->panelPlaybackControls;
  panel->adjustSize();
  const QRect window = playerWindow_->frameGeometry();
  const int x = window.x() + int(window.width() * 0.5) - int(panel->frameGeometry().width() * 0.5);
  const int y = window.y() + window.height() - panel->frameGeometry().height() - 16;
  panel->move(x, y);
}

// ---- Window events and keys ----

void BRNQTVideoWindowController::windowWillClose() {
  pauseLoadedMovie();
  hidePlaybackControls();
  setTimecodeVisibility(false);
  setMetadataVisibility(false);
  if (fullScreen_) {
    fullScreen_ = false;
    playerWindow_->setWindowState(playerWindow_->windowState() & ~Qt::WindowFullScreen);
    if (normalGeometry_.isValid()) playerWindow_->setGeometry(normalGeometry_);
  }
  Q_EMIT windowClosed();
}

bool BRNQTVideoWindowController::handleKey(int key) {
  switch (key) {
    case Qt::Key_Space: togglePlayState(); return true;
    case Qt::Key_J: shuttlePlaybackBackward(); return true;
    case Qt::Key_K: pauseLoadedMovie(); return true;
    case Qt::Key_L: shuttlePlaybackForward(); return true;
    case Qt::Key_Left: stepBackOneFrame(); return true;
    case Qt::Key_Right: advanceOneFrame(); return true;
    case Qt::Key_Home: resetLoadeMovieToTheBeginning(); return true;
    case Qt::Key_End: advanceLoadedMovieToTheEnd(); return true;
    case Qt::Key_Escape:
      if (!fullScreen_) return false;
      leaveFullScreen();
      return true;
    default: return false;
  }
}

bool BRNQTVideoWindowController::eventFilter(QObject* watched, QEvent* event) {
  const bool isWindow = watched == playerWindow_.get();
  switch (event->type()) {
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      if ((key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == 0 &&
          handleKey(key->key()))
        return true;
      break;
    }
    case QEvent::Close:
      if (isWindow) windowWillClose();
      break;
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::Show:
      if (isWindow) {
        placePanels();
      } else if (event->type() == QEvent::Move) {
        keepMovedPanel(static_cast<QWidget*>(watched));
      }
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}
