#include "app/PlayerDispatch.h"

#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPromise>
#include <QThreadPool>
#include <QKeyEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <limits>
#include <exception>
#include <memory>
#include <utility>

#include "app/SeparatePlayerLauncher.h"
#include "base/Diagnostics.h"
#include "base/UserDefaults.h"
#include "formats/ClipPlanner.h"
#include "formats/HDUtilities.h"
#include "formats/VolumeUtilities.h"
#include "library/FenloPreferences.h"
#include "player/BRNHDMovieController.h"
#include "player/BRNQTVideoPlaybackPanel.h"
#include "player/BRNQTVideoWindowController.h"
#include "player/ViewTransformChoice.h"
#include "timecode/SmpteTimecode.h"
#include "timecode/TimecodeUtilities.h"
#include "fenlocommunicationprotocol_interface.h"

const QString PlayerDispatch::kLaunchFailedTitle = QStringLiteral("Player Not Started");
const QString PlayerDispatch::kLaunchFailedMessage = QStringLiteral("The player could not be started.");
const QString PlayerDispatch::kNotPlayedTitle = QStringLiteral("Clip Not Played");
const QString PlayerDispatch::kNotPlayedMessage =
    QStringLiteral("\u201c%1\u201d cannot be played: it does not open as a movie, or its picture cannot be decoded.");


PlayerDispatch::PlayerDispatch(UserDefaults& defaults, Options options, QObject* parent)
    : QObject(parent), defaults_(defaults), options_(std::move(options)) {
  if (options_.registeredNamePrefix.isEmpty()) options_.registeredNamePrefix = QStringLiteral("Fenlo Player");
  launcher_ = new SeparatePlayerLauncher({options_.playerExecutable, options_.registeredNamePrefix, kLaunchAttempts,
                                          options_.launchWaitMs, options_.callTimeoutMs},
                                         this);
  connect(launcher_, &SeparatePlayerLauncher::registered, this, &PlayerDispatch::playerRegistered);
  connect(launcher_, &SeparatePlayerLauncher::gaveUp, this, &PlayerDispatch::launchGaveUp);
  connect(launcher_, &SeparatePlayerLauncher::lost, this, [this] {
    if (inUse_ == Player::Separate) inUse_ = Player::None;
    const bool ranAWhile = playerRunning_.isValid() && playerRunning_.elapsed() >= runningBeforeStartingAgainMs_;
    playerRunning_.invalidate();
    Q_EMIT playerLost();
    if (startAgainWhenLost_ && !toldToEnd_ && ranAWhile) {
      Diagnostics::log(QStringLiteral("The separate player ended; it starts again ahead of the next choice"));
      // A moment's pause: the crash's own clean-up first.
      QTimer::singleShot(500, this, [this] {
        if (!toldToEnd_) startSeparatePlayerAhead();
      });
    }
  });
  connect(launcher_, &SeparatePlayerLauncher::firstFrameShown, this, [this](const QString& path) {
    // Played once its first frame is on screen: starting the sound first
    // would hold that frame back until the sound runs.
    // A late word of an earlier load leaves the newest one waiting.
    if (playWhenShown_ && *playWhenShown_ == std::make_pair(path, loadGeneration_)) {
      playWhenShown_.reset();
      if (proxy()) watchCall(proxy()->playLoadedMovie());
    }
    Q_EMIT firstFrameShown(path);
  });
}

PlayerDispatch::~PlayerDispatch() = default;

void PlayerDispatch::startSeparatePlayerAhead() {
  if (canCommunicateWithDistributedPlayer() || launcher_->isLaunching()) return;
  launchAhead_ = true;
  launcher_->start();
}

void PlayerDispatch::playerRegistered(const QString& busName) {
  launchAhead_ = false;
  toldToEnd_ = false;
  playerRunning_.start();
  connect(proxy(), &ComBrenlowFenloCommunicationProtocolInterface::playerWindowClosed, this,
          [this] { windowClosed(Player::Separate); });
  Q_EMIT playerStarted(busName);
  if (pending_) {
    const ClipPlan clip = *pending_;
    pending_.reset();
    loadIntoSeparatePlayer(clip);
  }
}

void PlayerDispatch::launchGaveUp() {
  if (std::exchange(launchAhead_, false) && !pending_) {
    Diagnostics::log(QStringLiteral("The separate player did not start ahead of a choice; the next choice starts it again"));
    return;
  }
  pending_.reset();
  failedRequests_ = requestSerial_;
  Q_EMIT launchFailed();
  if (options_.alert) options_.alert(kLaunchFailedTitle, kLaunchFailedMessage);
}

int32_t PlayerDispatch::startFrameCount(const ClipPlan& request) {
  if (!(request.frameRate > 0.0)) return 0;
  // Timecode fields count frames at the nominal rate (30 for 29.97); the
  // drop rule then takes out the labels a drop-frame clip skips.
  const std::optional<int64_t> frames = SmpteTimecode::frameNumberForLabel(
      request.startTimecode, SmpteTimecode::nominalRate(request.frameRate), request.dropFrame);
  return static_cast<int32_t>(std::clamp<int64_t>(frames.value_or(0), 0, std::numeric_limits<int32_t>::max()));
}

BRNQTVideoWindowController* PlayerDispatch::videoWindowController() {
  if (!videoWindow_) {
    videoWindow_ = std::make_unique<BRNQTVideoWindowController>();
    // A clip loaded by its path is planned as a chosen clip is.
    videoWindow_->setClipPlanner([](const QString& path) { return ClipPlanner::planForPath(path); });
    // A clip the engine gives up on after the open goes where an open refused goes.
    connect(videoWindow_.get(), &BRNQTVideoWindowController::movieFailed, this,
            [this](const QString& path, const QString&) { inProcessFailed(path); });
    connect(videoWindow_.get(), &BRNQTVideoWindowController::windowClosed, this,
            [this] { windowClosed(Player::InProcess); });
  }
  return videoWindow_.get();
}

void PlayerDispatch::loadProxyOfClip(const QString& clipPath, const QString& proxyPath, const QStringList& clipParts,
                                     const QStringList& proxyParts) {
  try {
    const bool shot = clipParts.size() > 1 && proxyParts.size() == clipParts.size() && proxyParts.first() == proxyPath;
    loadClip(shot ? ClipPlanner::planForProxyShot(clipParts, proxyParts) : ClipPlanner::planForProxy(clipPath, proxyPath));
  } catch (const std::exception& e) {
    Diagnostics::log(QStringLiteral("%1").arg(QString::fromLocal8Bit(e.what())));
  }
}

bool PlayerDispatch::loadQuicktimeMovieAtPath(const QString& path) {
  return loadQuicktimeMovie(ClipPlanner::planForPath(path));
}

bool PlayerDispatch::loadQuicktimeMovie(const ClipPlan& plan) {
  BRNQTVideoWindowController* window = videoWindowController();
  if (!(options_.openInProcess ? options_.openInProcess(*window, plan) : window->load(plan))) return false;
  window->playerWindow()->raise();
  window->playLoadedMovie();
  return true;
}

bool PlayerDispatch::canCommunicateWithDistributedPlayer() const { return launcher_->isConnected(); }

QString PlayerDispatch::playerBusName() const { return launcher_->isConnected() ? launcher_->busName() : QString(); }

qint64 PlayerDispatch::playerProcessId() const { return launcher_->processId(); }

std::optional<ClipPlan> PlayerDispatch::knownFacts(const QString& path) const {
  const auto known = facts_.constFind(path);
  if (known == facts_.cend()) return std::nullopt;
  const QFileInfo file(path);
  if (!file.exists() || file.size() != known->size || file.lastModified() != known->modified) return std::nullopt;
  return known->request;
}

void PlayerDispatch::rememberFacts(const ClipPlan& request) {
  const QFileInfo file(request.path);
  if (!file.exists()) return;
  // A card holds a few hundred clips; a longer history starts again.
  if (facts_.size() >= 1024) facts_.clear();
  facts_.insert(request.path, KnownFacts{request, file.size(), file.lastModified()});
}

void PlayerDispatch::loadClipAtPath(const QString& path, const QStringList& chosenParts, const QStringList& missing) {
  // A shot of one file is that file alone, as any clip.
  const QStringList parts = chosenParts.size() > 1 && chosenParts.first() == path ? chosenParts : QStringList();
  if (!missing.isEmpty())
    Diagnostics::log(QStringLiteral("%1: the shot plays without its parts %2, which are not there")
                         .arg(path, missing.join(QStringLiteral(", "))));
  // The facts of a clip chosen again are the ones read before (while its
  // shot still has the same parts).
  if (const std::optional<ClipPlan> known = knownFacts(path);
      known && known->parts == parts && known->missingParts == missing) {
    loadClip(*known);
    return;
  }
  const quint64 serial = ++requestSerial_;
  std::shared_ptr<VolumeUtilities> recogniser;
  try {
    recogniser = HDUtilities::utilityForFilePath(path);
    if (recogniser && recogniser->volumeType() == VolumeTypes::PanasonicP2) {
      const ClipPlan request = parts.isEmpty() ? ClipPlanner::planForPath(path, recogniser.get())
                                               : ClipPlanner::planForShot(parts, recogniser.get(), true, missing);
      rememberFacts(request);
      loadClip(request);
      return;
    }
  } catch (const std::exception& e) {
    Diagnostics::log(QStringLiteral("%1").arg(QString::fromLocal8Bit(e.what())));
    return;
  }
  if (!canCommunicateWithDistributedPlayer() && !launcher_->isLaunching()) {
    pending_.reset();
    launcher_->start();
  }
  // The worker reads what the load needs first (result 0), then the
  // metadata (result 1), which follows the load to the player.
  auto promise = std::make_shared<QPromise<ClipPlan>>();
  auto failure = std::make_shared<QString>();
  auto* watcher = new QFutureWatcher<ClipPlan>(this);
  connect(watcher, &QFutureWatcherBase::resultReadyAt, this, [this, watcher, serial](int index) {
    const ClipPlan clip = watcher->resultAt(index);
    if (index == 1) {
      rememberFacts(clip);
      metadataRead(clip);
      return;
    }
    if (serial != requestSerial_) return;  // a newer choice replaced this one
    // A launch that gave up (and told the user) is not started again for it.
    if (!canCommunicateWithDistributedPlayer() && !launcher_->isLaunching() && serial <= failedRequests_) return;
    loadClip(clip);
  });
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, failure, path] {
    watcher->deleteLater();
    const int results = watcher->future().resultCount();
    if (results < 2) Diagnostics::log(QStringLiteral("%1: %2").arg(path, *failure));
    if (results != 1) return;
    // No metadata after all: the player's details stand in, as for any clip without.
    ClipPlan clip = watcher->resultAt(0);
    clip.metadataFollows = false;
    metadataRead(clip);
  });
  watcher->setFuture(promise->future());
  promise->start();
  // The recogniser goes to the worker, which alone uses it from now on.
  QThreadPool::globalInstance()->start([promise, failure, path, parts, missing, recogniser] {
    try {
      ClipPlan request = parts.isEmpty() ? ClipPlanner::planForPath(path, recogniser.get(), false)
                                         : ClipPlanner::planForShot(parts, recogniser.get(), false, missing);
      request.metadataFollows = true;
      promise->addResult(request);
      request.metadata = recogniser ? ClipPlanner::metadataForPlan(request, *recogniser) : QVariantMap();
      request.metadataFollows = false;
      promise->addResult(request, 1);
    } catch (const std::exception& e) {
      *failure = QString::fromLocal8Bit(e.what());
    }
    promise->finish();
  });
}

void PlayerDispatch::metadataRead(const ClipPlan& clip) {
  // Still waiting for its launch: the clip goes with its metadata.
  if (pending_ && pending_->path == clip.path && pending_->metadataFollows) {
    pending_ = clip;
    return;
  }
  // Only to the load that went without it, while it is the player's last.
  if (!metadataAwaited_ || metadataAwaited_->first != clip.path || metadataAwaited_->second != loadGeneration_ || !proxy())
    return;
  const quint64 load = metadataAwaited_->second;
  metadataAwaited_.reset();
  if (!clip.metadata.isEmpty())
    watchCall(proxy()->setMovieDetails(clip.metadata));
  else
    askPlayerDetails(clip, load);
}

void PlayerDispatch::loadClip(const ClipPlan& request) {
  ++requestSerial_;
  try {
    if (request.volumeType == VolumeTypes::PanasonicP2 && loadQuicktimeMovie(request)) {
      // The newest choice wins over a clip still waiting for a launch or
      // for its details.
      pending_.reset();
      ++loadGeneration_;
      if (inUse_ == Player::Separate && proxy()) watchCall(proxy()->executePlaybackCommand(1));
      inUse_ = Player::InProcess;
      inProcessClip_ = request;
      inProcessSerial_ = requestSerial_;
      applyPanelSettings(Player::InProcess);
      Q_EMIT clipLoaded(request.path);
      return;
    }
    if (request.volumeType == VolumeTypes::PanasonicP2)
      Diagnostics::log(QStringLiteral("%1 goes to the separate player").arg(request.path));
    if (canCommunicateWithDistributedPlayer()) {
      loadIntoSeparatePlayer(request);
      return;
    }
    pending_ = request;
    if (!launcher_->isLaunching()) launcher_->start();
  } catch (const std::exception& e) {
    Diagnostics::log(QStringLiteral("%1").arg(QString::fromLocal8Bit(e.what())));
  }
}

void PlayerDispatch::inProcessFailed(const QString& path) {
  // Only while that clip is the newest choice.
  if (inUse_ != Player::InProcess || !inProcessClip_ || inProcessClip_->path != path || inProcessSerial_ != requestSerial_)
    return;
  const ClipPlan clip = *inProcessClip_;
  inProcessClip_.reset();
  Diagnostics::log(QStringLiteral("%1 goes to the separate player").arg(path));
  if (canCommunicateWithDistributedPlayer()) {
    loadIntoSeparatePlayer(clip);
    return;
  }
  pending_ = clip;
  if (!launcher_->isLaunching()) launcher_->start();
}

// The load goes first: the player labels frames at the clip's own rate, so
// nothing it could answer is needed before it, and details it receives
// after a load are that load's (the connection delivers in order; details
// sent before would be taken for the clip on screen). A clip its recogniser gives
// no metadata for then shows the player's details, asked for afterwards on
// answers as they come; a newer load makes an older one stop where it is.
void PlayerDispatch::loadIntoSeparatePlayer(const ClipPlan& clip) {
  const quint64 load = ++loadGeneration_;
  const int32_t startFrames = startFrameCount(clip);
  if (inUse_ == Player::InProcess && videoWindow_) videoWindow_->pauseLoadedMovie();
  // The view choice and the clip's capture curve go just before its load:
  // its first frame is already shown through its transform.
  watchCall(proxy()->setViewAsRec709(ViewTransformChoice::viewAsRec709()));
  watchCall(proxy()->setCaptureEncoding(clip.path, clip.captureGamma, clip.captureGamut));
  auto* loading = new QDBusPendingCallWatcher(
      proxy()->loadVideoFileAtPath(clip.path, 1, clip.namedSoundFiles(), startFrames, clip.partSeries(),
                                  clip.startTimecode, clip.frameRate),
      this);
  if (!clip.metadata.isEmpty()) watchCall(proxy()->setMovieDetails(clip.metadata));
  const QString name = launcher_->busName();
  connect(loading, &QDBusPendingCallWatcher::finished, this, [this, loading, clip, load, name] {
    loading->deleteLater();
    if (!loading->isError()) {
      // The last player tried could not open the clip either: the user is told.
      const QDBusPendingReply<bool> opened = *loading;
      if (opened.isValid() && !opened.value() && load == loadGeneration_) {
        Diagnostics::log(QStringLiteral("%1 was not played: no player could open it").arg(clip.path));
        if (options_.alert) options_.alert(kNotPlayedTitle, kNotPlayedMessage.arg(QFileInfo(clip.path).fileName()));
      }
      return;
    }
    if (!SeparatePlayerLauncher::errorMeansGone(loading->error().type()) || name != launcher_->busName()) return;
    launcher_->forget(QStringLiteral("no answer to loadVideoFileAtPath: %1").arg(loading->error().message()), true);
    // A player that went away before it took the clip: a new one takes it.
    if (load == loadGeneration_ && !pending_) {
      pending_ = clip;
      launcher_->start();
    }
  });
  inUse_ = Player::Separate;
  Diagnostics::log(QStringLiteral("Loaded"));
  applyPanelSettings(Player::Separate);
  // Loaded, in front, then played (once its first frame is shown): as the
  // window of this process starts a clip.
  playWhenShown_.emplace(clip.path, load);
  Q_EMIT clipLoaded(clip.path);
  metadataAwaited_.reset();
  if (clip.metadataFollows)
    metadataAwaited_.emplace(clip.path, load);
  else if (clip.metadata.isEmpty())
    askPlayerDetails(clip, load);
}

void PlayerDispatch::askPlayerDetails(const ClipPlan& clip, quint64 load) {
  const QString name = launcher_->busName();
  const auto current = [this, load, name] { return load == loadGeneration_ && name == launcher_->busName() && proxy(); };
  auto* asked = new QDBusPendingCallWatcher(proxy()->detailsForMovie(clip.path), this);
  connect(asked, &QDBusPendingCallWatcher::finished, this, [this, asked, clip, name, current] {
    asked->deleteLater();
    if (!current()) return;
    const QDBusPendingReply<QDBusObjectPath> path = *asked;
    if (path.isError()) {
      if (SeparatePlayerLauncher::errorMeansGone(path.error().type()))
        launcher_->forget(QStringLiteral("no answer to detailsForMovie: %1").arg(path.error().message()), true);
      return;
    }
    auto details = std::make_shared<ComBrenlowMovieDetailsInterface>(name, path.value().path(), QDBusConnection::sessionBus());
    details->setTimeout(options_.callTimeoutMs);
    watchCall(details->setTimecode(clip.startTimecode));
    auto* last = new QDBusPendingCallWatcher(details->detailDictionary(), this);
    connect(last, &QDBusPendingCallWatcher::finished, this, [this, last, current, details] {
      last->deleteLater();
      if (!current()) return;
      const QDBusPendingReply<QVariantMap> dictionary = *last;
      if (dictionary.isValid() && !dictionary.value().isEmpty()) watchCall(proxy()->setMovieDetails(dictionary.value()));
    });
  });
}

void PlayerDispatch::applyPanelSettings(Player player) {
  const bool timecode = defaults_.boolForKey(FenloPreferences::kShowTimecodeAtLoad);
  const bool metadata = defaults_.boolForKey(FenloPreferences::kShowMetadataAtLoad);
  const bool controls = defaults_.boolForKey(FenloPreferences::kShowPlaybackControlsAtLoad);
  if (player == Player::InProcess && videoWindow_) {
    controls ? videoWindow_->showPlaybackControls() : videoWindow_->hidePlaybackControls();
    videoWindow_->setTimecodeVisibility(timecode);
    videoWindow_->setMetadataVisibility(metadata);
  } else if (player == Player::Separate && proxy()) {
    watchCall(proxy()->setPlayerControlsVisibility(controls));
    watchCall(proxy()->setTimecodeVisibility(timecode));
    watchCall(proxy()->setMetadataVisibility(metadata));
    separateMetadataVisible_ = metadata;
    separateTimecodeVisible_ = timecode;
    separateControlsVisible_ = controls;
    watchCall(proxy()->forceAppToFront());
  }
}

void PlayerDispatch::windowClosed(Player player) {
  if (inUse_ != player) return;
  Diagnostics::log(QStringLiteral("The player window was closed"));
  inUse_ = Player::None;
  Q_EMIT playerWindowClosed();
}

// ---- Commands to the player in use ----

void PlayerDispatch::executePlaybackCommand(uint32_t command) {
  // A command the user gave before the first frame came wins over the play
  // that was to follow it.
  playWhenShown_.reset();
  if (inUse_ == Player::InProcess && videoWindow_)
    videoWindow_->handlePlaybackCommand(command);
  else if (inUse_ == Player::Separate && proxy())
    watchCall(proxy()->executePlaybackCommand(command));
}

void PlayerDispatch::modifyPlayerSize(Size item) {
  if (inUse_ == Player::InProcess && videoWindow_ && videoWindow_->playerWindow()->isVisible()) {
    switch (item) {
      case Size::HalfScreen: videoWindow_->fitDisplaySizeToHalfScreen(); break;
      case Size::FitToScreen: videoWindow_->fitDisplaySizeToScreen(); break;
      case Size::FullScreen: videoWindow_->toggleFullScreen(); break;
      case Size::HalfSize: videoWindow_->updateDisplaySize(0.5f); break;
      case Size::ActualSize: videoWindow_->updateDisplaySize(1.0f); break;
      case Size::DoubleSize: videoWindow_->updateDisplaySize(2.0f); break;
    }
  } else if (inUse_ == Player::Separate && proxy()) {
    switch (item) {
      case Size::HalfSize: watchCall(proxy()->resizeMovieAsPercentageOfNativeSize(0.5)); break;
      case Size::ActualSize: watchCall(proxy()->resizeMovieAsPercentageOfNativeSize(1.0)); break;
      case Size::DoubleSize: watchCall(proxy()->resizeMovieAsPercentageOfNativeSize(2.0)); break;
      case Size::HalfScreen: watchCall(proxy()->fitDisplaySizeToHalfScreen()); break;
      case Size::FitToScreen: watchCall(proxy()->fitDisplaySizeToScreen()); break;
      case Size::FullScreen: watchCall(proxy()->toggleFullScreen()); break;
    }
  }
}

void PlayerDispatch::setPlaybackControlsVisibility(bool visible) {
  if (inUse_ == Player::InProcess && videoWindow_) {
    visible ? videoWindow_->showPlaybackControls() : videoWindow_->hidePlaybackControls();
  } else if (inUse_ == Player::Separate && proxy()) {
    separateControlsVisible_ = visible;
    watchCall(proxy()->setPlayerControlsVisibility(visible));
  }
}

std::optional<bool> PlayerDispatch::toggleVideoWindowControls() {
  if (inUse_ == Player::InProcess && videoWindow_) {
    videoWindow_->togglePlaybackControls();
    return videoWindow_->panelPlaybackControls()->isVisible();
  }
  if (inUse_ == Player::Separate && proxy()) {
    separateControlsVisible_ = !separateControlsVisible_;
    watchCall(proxy()->setPlayerControlsVisibility(separateControlsVisible_));
    return separateControlsVisible_;
  }
  return std::nullopt;
}

std::optional<bool> PlayerDispatch::toggleVideoPlayerTimecode() {
  if (inUse_ == Player::InProcess && videoWindow_) {
    videoWindow_->toggleTimecodeVisibility();
    return videoWindow_->panelTimecode()->isVisible();
  }
  if (inUse_ == Player::Separate && proxy()) {
    separateTimecodeVisible_ = !separateTimecodeVisible_;
    watchCall(proxy()->setTimecodeVisibility(separateTimecodeVisible_));
    return separateTimecodeVisible_;
  }
  return std::nullopt;
}

bool PlayerDispatch::toggleViewAsRec709() {
  if (inUse_ == Player::InProcess && videoWindow_) {
    videoWindow_->toggleViewAsRec709();
    return videoWindow_->viewAsRec709();
  }
  const bool on = !ViewTransformChoice::viewAsRec709();
  ViewTransformChoice::setViewAsRec709(on);
  if (videoWindow_) videoWindow_->setViewAsRec709(on);
  if (proxy()) watchCall(proxy()->setViewAsRec709(on));
  return on;
}

std::optional<bool> PlayerDispatch::toggleMovieProperties() {
  if (inUse_ == Player::InProcess && videoWindow_) {
    videoWindow_->toggleMetadataVisibility();
    return videoWindow_->panelMetadata()->isVisible();
  }
  if (inUse_ == Player::Separate && proxy()) {
    separateMetadataVisible_ = !separateMetadataVisible_;
    watchCall(proxy()->setMetadataVisibility(separateMetadataVisible_));
    return separateMetadataVisible_;
  }
  return std::nullopt;
}

void PlayerDispatch::playerKeyPressed(QKeyEvent* event, BRNHDMovieController* sender) {
  if (event == nullptr || sender == nullptr) return;
  // Arrows carry no text: keys are matched on their Qt key codes.
  sender->performKeyCommand(BRNHDMovieController::commandForKey(event->key()));
}

void PlayerDispatch::killCommunication() {
  toldToEnd_ = true;
  pending_.reset();
  launcher_->cancel();
  if (!proxy()) return;
  // Waited for (briefly) so that the message leaves before this process does.
  QDBusPendingReply<> reply = proxy()->killCommunication();
  reply.waitForFinished();
  launcher_->forget(QStringLiteral("communication ended"), false);
}
