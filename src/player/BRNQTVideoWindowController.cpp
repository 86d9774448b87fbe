#include "player/BRNQTVideoWindowController.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QTableWidget>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <future>
#include <tuple>
#include <utility>
#include <limits>
#include <optional>

#include "base/Diagnostics.h"
#include "base/NotificationCenter.h"
#include "formats/HDUtilities.h"
#include "formats/PanasonicP2Utilities.h"
#include "formats/XmlUtilities.h"
#include "formats/VolumeUtilities.h"
#include "platform/QTMovie.h"
#include "player/AudioUtilities.h"
#include "player/BRNQTVideoPlaybackPanel.h"
#include "player/BRNQTVideoSlider.h"
#include "player/BRNQTVideoView.h"
#include "player/PanelPlacement.h"
#include "tracks/BRNQuickTimeUtility32.h"
#include "ui_BRNQTPlayerWindow.h"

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

// A recogniser's rate text: its leading decimal number.
double leadingNumber(const QString& text) {
  static const QRegularExpression number(QStringLiteral("^\\s*([0-9]+(?:\\.[0-9]*)?)"));
  const QRegularExpressionMatch match = number.match(text);
  return match.hasMatch() ? match.captured(1).toDouble() : 0.0;
}

// Everything a clip needs before it is shown, gathered without touching the window.
struct PreparedMovie {
  BRNQTVideoView::Source source;
  QSize naturalSize;
  double exactRate = 0.0;
  double duration = kNaN;
  int64_t lastFrame = -1;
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
    prepared.exactRate = (track.frameRateNumerator > 0 && track.frameRateDenominator > 0)
                             ? double(track.frameRateNumerator) / double(track.frameRateDenominator)
                             : track.frameRate;
    prepared.source.intraOnly = BRNQTVideoView::codecIsIntraOnly(track.codecName);
    prepared.source.frameRate = prepared.exactRate;
    if (!track.mediaDuration.isIndefinite() && track.mediaDuration.seconds() > 0)
      videoDuration = track.mediaDuration.seconds();
    if (prepared.exactRate > 0 && known(videoDuration))
      prepared.lastFrame = std::max<int64_t>(0, std::llround(videoDuration * prepared.exactRate) - 1);
  }
  return prepared;
}

// The sound files a P2 clip's XML names (one per <Audio> channel of its
// essence list, <clip><channel>.MXF in CONTENTS/AUDIO) that are not there.
QStringList missingP2SoundFiles(const QString& path) {
  const std::optional<QString> xml = PanasonicP2Utilities::clipXmlFileForPath(path);
  const std::optional<XmlDocument> document = xml ? XmlDocument::fromFile(*xml) : std::nullopt;
  if (!document) return {};
  const QFileInfo movie(path);
  QString folder = movie.absolutePath();
  folder.replace(QStringLiteral("/CONTENTS/VIDEO"), QStringLiteral("/CONTENTS/AUDIO"));
  QSet<QString> present;
  for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files)) present.insert(file.completeBaseName().toUpper());
  QStringList missing;
  for (const XmlNode& node : document->nodesAfterRoot()) {
    if (node.name() != QLatin1String("Audio") || node.parent().name() != QLatin1String("EssenceList")) continue;
    const std::optional<XmlNode> channel = XmlUtilities::childNodeWithName(QStringLiteral("Channel"), node);
    bool ok = false;
    const int number = channel ? channel->stringValue().trimmed().toInt(&ok) : -1;
    if (!ok || number < 0 || number > 99) continue;
    const QString name = movie.completeBaseName() + QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
    if (!present.contains(name.toUpper())) missing.append(folder + QLatin1Char('/') + name + QStringLiteral(".MXF"));
  }
  return missing;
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

bool BRNQTVideoWindowController::loadMovieFile(const QString& path) { return loadMovieFile(path, nullptr, false); }

bool BRNQTVideoWindowController::loadMovieFile(const QString& path, std::shared_ptr<const QTMovie> opened,
                                               bool callerLabels) {
  try {
    // A movie opened by the caller is used only when it is this file's.
    if (opened && (opened->filePath() != path || !opened->isValid())) opened.reset();
    // The movie layer opens the file on a worker meanwhile: the engine
    // waits for that open.
    std::future<std::pair<std::shared_ptr<const QTMovie>, QString>> opening;
    if (!opened) {
      opening = std::async(std::launch::async, [path] {
        QString reason;
        std::shared_ptr<const QTMovie> movie = QTMovie::movieWithFile(path, &reason);
        return std::make_pair(std::move(movie), reason);
      });
    }
    QTPlaybackMovie playback(path);
    BRNQTVideoView::Source sound;
    // P2 keeps each sound channel in a file of its own, which the engine
    // must have with the movie. A channel the clip names whose file is gone
    // makes a clip that cannot play as recorded: it is refused, not played
    // silent on that side (false, with the reason in lastLoadError_). Files
    // that are there but do not open are skipped and the clip plays with
    // the rest. The engine loads every sound track of each file: they are
    // counted so the audio graph names exactly the tracks that exist.
    auto gatherSoundFiles = [&](const VolumeUtilities& recogniser) {
      const QStringList missing = missingP2SoundFiles(path);
      if (!missing.isEmpty()) {
        lastLoadError_ = QStringLiteral("its sound file %1 is missing").arg(missing.join(QStringLiteral(", ")));
        Diagnostics::log(QStringLiteral("Cannot open %1: %2").arg(path, lastLoadError_));
        return false;
      }
      for (const QString& file : recogniser.audioFilesForMoviePath(path).value_or(QStringList())) {
        QTMovie movie(file);
        if (!movie.isValid()) {
          Diagnostics::log(QStringLiteral("Skipped sound file %1: %2").arg(file, movie.errorString()));
          continue;
        }
        BRNQuickTimeUtility32::QTUCopySoundTracks(&movie, &playback);
        for (const QTTrack& track : movie.tracksOfMediaType(QTMediaType::Sound)) {
          ++sound.addedSoundTracks;
          sound.addedChannels += std::max(1, track.channels);
        }
      }
      return true;
    };
    auto isP2 = [](const std::unique_ptr<VolumeUtilities>& recogniser) {
      return recogniser && recogniser->volumeType() == VolumeTypes::PanasonicP2;
    };
    // Only a clip with a P2 clip file beside it can have sound files: for
    // any other the engine gets the file before the recogniser is found.
    std::unique_ptr<VolumeUtilities> recogniser;
    const bool maybeP2 = PanasonicP2Utilities::clipXmlFileForPath(path).has_value();
    if (maybeP2) {
      recogniser = HDUtilities::utilityForFilePath(path);
      if (isP2(recogniser) && !gatherSoundFiles(*recogniser)) return false;
    }
    QString error;
    if (!opened) std::tie(opened, error) = opening.get();
    std::optional<PreparedMovie> prepared;
    if (!opened) {
      error = error.isEmpty() ? QStringLiteral("the file does not open as a movie") : error;
    } else if (!ui_->movieView->isEngineReady()) {
      error = ui_->movieView->engineError();
    } else {
      prepared = prepare(*opened, path, &error);
    }
    if (!prepared) {
      lastLoadError_ = error;
      Diagnostics::log(QStringLiteral("Cannot open %1: %2").arg(path, error));
      return false;
    }
    prepared->source.soundFiles = playback.soundFiles();
    prepared->source.addedSoundTracks = sound.addedSoundTracks;
    prepared->source.addedChannels = sound.addedChannels;
    // The engine opens and decodes the file on its own threads from here
    // while the rest is found out.
    if (!ui_->movieView->loadSource(prepared->source)) {
      lastLoadError_ = QStringLiteral("the playback engine refused the file");
      Diagnostics::log(QStringLiteral("Cannot open %1: %2").arg(path, lastLoadError_));
      return false;
    }
    if (!maybeP2) {
      recogniser = HDUtilities::utilityForFilePath(path);
      ui_->movieView->drawPendingFrame();
      // A P2 clip after all: the engine opens it again with its sound.
      if (isP2(recogniser)) {
        if (!gatherSoundFiles(*recogniser)) {
          ui_->movieView->unload();
          return false;
        }
        prepared->source.soundFiles = playback.soundFiles();
        prepared->source.addedSoundTracks = sound.addedSoundTracks;
        prepared->source.addedChannels = sound.addedChannels;
        ui_->movieView->loadSource(prepared->source);
      }
    }
    // A damaged picture or a codec without a decoder still answers no at
    // once: a small test decode runs on a worker meanwhile.
    std::future<bool> decodes;
    if (opened->hasVideo()) {
      decodes = std::async(std::launch::async, [opened] { return !opened->posterFrame(QSize(64, 64)).isNull(); });
    }
    // A caller that labels frames and shows the metadata itself has asked
    // the recogniser already.
    const bool ask = recogniser && !callerLabels;
    // Between the questions the engine gets the frames it waits on drawn.
    BRNQTVideoView* view = ui_->movieView;
    const QString start = ask ? recogniser->startTimecodeForVideoFile(path) : TimecodeUtilities::defaultTimecode();
    view->drawPendingFrame();
    double rate = ask ? leadingNumber(recogniser->framerateForVideoFile(path, FramerateTypeVideo)) : 0.0;
    view->drawPendingFrame();
    if (rate <= 0.0) rate = prepared->exactRate > 0.0 ? prepared->exactRate : 29.97;
    while (decodes.valid() && decodes.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
      view->drawPendingFrame();
    if (decodes.valid() && !decodes.get()) {
      ui_->movieView->unload();
      lastLoadError_ = QStringLiteral("its picture cannot be decoded");
      Diagnostics::log(QStringLiteral("Cannot open %1: %2").arg(path, lastLoadError_));
      showMessage(QStringLiteral("\u201c%1\u201d cannot be played: %2").arg(QFileInfo(path).fileName(), lastLoadError_));
      return false;
    }
    tcUtility_ = TimecodeUtilities(rate, start);
    // The metadata panel is filled once the first frame is on screen: the
    // recogniser's dictionary is the slowest question and the picture does
    // not need it.
    setMetadata({});
    pendingMetadata_ = ask ? std::move(recogniser) : nullptr;
    moviePath_ = path;
    naturalSize_ = prepared->naturalSize;
    exactRate_ = prepared->exactRate;
    movieDuration_ = prepared->duration;
    lastFrame_ = prepared->lastFrame;
    pendingFrame_ = -1;
    lastLoadError_.clear();
    ui_->labelMessage->hide();
    playerWindow_->setWindowTitle(QFileInfo(path).fileName());
    ui_->sliderProgress->setMaxValue(known(movieDuration_) ? movieDuration_ : 0.0);
    ui_->sliderProgress->setDoubleValue(0.0);
    updateTimeRemainingLabel(0.0);
    resizeWindowTo(naturalSize_, true);
    centreWindow();
    playerWindow_->show();
    playerWindow_->raise();
    playerWindow_->activateWindow();
    return true;
  } catch (const std::exception& e) {
    Diagnostics::logException(e);
    lastLoadError_ = QString::fromLocal8Bit(e.what());
    return false;
  }
}

bool BRNQTVideoWindowController::loadMovie(const QTPlaybackMovie& movie) {
  if (movie.filePath().isEmpty()) return false;
  return loadMovieFile(movie.filePath());
}

void BRNQTVideoWindowController::showMetadataDictionary(const QVariantMap& metadata) {
  pendingMetadata_.reset();
  setMetadata(metadata);
}

void BRNQTVideoWindowController::showPendingMetadata() {
  if (!pendingMetadata_) return;
  const std::unique_ptr<VolumeUtilities> recogniser = std::move(pendingMetadata_);
  try {
    setMetadata(recogniser->xmlDictionaryForFilePath(moviePath_));
  } catch (const std::exception& e) {
    Diagnostics::logException(e);
  }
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
  const double rate = exactRate_ > 0.0 ? exactRate_ : tcUtility_.framesPerSecond();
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
  const double rate = exactRate_ > 0.0 ? exactRate_ : tcUtility_.framesPerSecond();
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
  ui_->labelTimecode->setText(
      tcUtility_.timecodeAtFrame(static_cast<int32_t>(std::min<int64_t>(index, std::numeric_limits<int32_t>::max()))));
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
  ui_->panelPlaybackControls->show();
  ui_->panelPlaybackControls->raise();
}
void BRNQTVideoWindowController::hidePlaybackControls() { ui_->panelPlaybackControls->hide(); }
void BRNQTVideoWindowController::togglePlaybackControls() {
  ui_->panelPlaybackControls->isVisible() ? hidePlaybackControls() : showPlaybackControls();
}

void BRNQTVideoWindowController::setTimecodeVisibility(bool visible) {
  if (visible) {
    ui_->panelTimecode->show();
    ui_->panelTimecode->raise();
  } else {
    ui_->panelTimecode->hide();
  }
}
void BRNQTVideoWindowController::toggleTimecodeVisibility() { setTimecodeVisibility(!ui_->panelTimecode->isVisible()); }

void BRNQTVideoWindowController::setMetadataVisibility(bool visible) {
  if (visible) {
    ui_->panelMetadata->show();
    ui_->panelMetadata->raise();
  } else {
    ui_->panelMetadata->hide();
  }
}
void BRNQTVideoWindowController::toggleMetadataVisibility() { setMetadataVisibility(!ui_->panelMetadata->isVisible()); }

// ---- Window sizes ----

void BRNQTVideoWindowController::resizeWindowTo(QSize size, bool animate) {
  Q_UNUSED(animate);  // the window system animates, or not
  if (size.isEmpty()) size = minimumWindowSize();
  QScreen* screen = playerWindow_->screen() ? playerWindow_->screen() : QGuiApplication::primaryScreen();
  if (screen != nullptr) {
    // The whole frame, title bar included, stays within the usable screen;
    // a picture larger than that is scaled down with its shape kept.
    const QRect frame = playerWindow_->frameGeometry();
    const QRect inner = playerWindow_->geometry();
    const QSize margins(frame.width() - inner.width(), frame.height() - inner.height());
    const QSize room = screen->availableGeometry().size() - margins;
    if (size.width() > room.width() || size.height() > room.height()) size = size.scaled(room, Qt::KeepAspectRatio);
  }
  playerWindow_->resize(size.expandedTo(playerWindow_->minimumSize()));
}

void BRNQTVideoWindowController::centreWindow() {
  QScreen* screen = playerWindow_->screen() ? playerWindow_->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  QRect frame = playerWindow_->frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  playerWindow_->move(frame.topLeft());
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
      if (isWindow && ui_->panelPlaybackControls->isVisible()) enforceScrubberBounds();
      break;
    case QEvent::Move:
      if (watched == ui_->panelPlaybackControls) enforceScrubberBounds();
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}
