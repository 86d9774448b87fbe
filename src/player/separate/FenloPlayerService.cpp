#include "player/separate/FenloPlayerService.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QLabel>
#include <QScreen>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <cmath>

#include "base/Diagnostics.h"
#include "base/HeapTrim.h"
#include "platform/BusCaller.h"
#include "player/BRNQTVideoPlaybackPanel.h"
#include "player/BRNQTVideoView.h"
#include "player/BRNQTVideoWindowController.h"
#include "player/PlayerBusName.h"
#include "player/separate/MovieDetailsObject.h"
#include "platform/QTMovie.h"
#include "timecode/SmpteTimecode.h"
#include "fenlocommunicationprotocol_adaptor.h"

FenloPlayerService::FenloPlayerService(const QString& registeredName, const QString& controllerName, QObject* parent)
    : QObject(parent), registeredName_(registeredName), controllerName_(controllerName) {
  new FenloCommunicationProtocolAdaptor(this);
  // Each load opens and probes its file on workers, whose heap arenas keep
  // what they freed (20-40 MB over a few loads): given back (about 3 ms)
  // once no load has been shown for 400 ms, so that quick loads one after
  // another do not each wait for it.
  trimAfterLoad_ = new QTimer(this);
  trimAfterLoad_->setSingleShot(true);
  trimAfterLoad_->setInterval(400);
  connect(trimAfterLoad_, &QTimer::timeout, this, [] { HeapTrim::releaseFreeMemory(); });
}

FenloPlayerService::~FenloPlayerService() { stop(); }

bool FenloPlayerService::start() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || bus.interface() == nullptr) {
    Diagnostics::log(QStringLiteral("fenlo-player: no session bus"));
    return false;
  }
  // The name carries the controller's process id as the bus reports it, so
  // it cannot be claimed for another controller.
  const QDBusReply<uint> pid = bus.interface()->servicePid(controllerName_);
  if (controllerName_.isEmpty() || !pid.isValid()) {
    Diagnostics::log(QStringLiteral("fenlo-player: controller %1 is not on the bus").arg(controllerName_));
    return false;
  }
  busName_ = PlayerBusName::busNameForPlayer(registeredName_, pid.value());
  // Watch before registering: a controller gone in between still ends us.
  controllerWatch_ = new QDBusServiceWatcher(controllerName_, bus, QDBusServiceWatcher::WatchForUnregistration, this);
  connect(controllerWatch_, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
    Diagnostics::log(QStringLiteral("fenlo-player: controller left the bus"));
    stop();
    QCoreApplication::quit();
  });
  if (!bus.interface()->isServiceRegistered(controllerName_).value()) return false;
  window_ = std::make_unique<BRNQTVideoWindowController>();
  // Ready to draw before the first clip comes: its load starts at once.
  window_->movieView()->prepareDrawing();
  // The controller hears of each load's first frame without asking.
  connect(window_->movieView(), &BRNQTVideoView::loadShown, this, &FenloPlayerService::announceFirstFrame);
  connect(window_.get(), &BRNQTVideoWindowController::windowClosed, this, &FenloPlayerService::announceWindowClosed);
  if (!bus.registerObject(QStringLiteral("/"), this, QDBusConnection::ExportAdaptors)) return false;
  if (!bus.registerService(busName_)) {
    Diagnostics::log(QStringLiteral("fenlo-player: cannot own %1").arg(busName_));
    bus.unregisterObject(QStringLiteral("/"));
    return false;
  }
  registered_ = true;
  return true;
}

void FenloPlayerService::stop() {
  if (!registered_) return;
  registered_ = false;
  QDBusConnection bus = QDBusConnection::sessionBus();
  bus.unregisterService(busName_);
  bus.unregisterObject(QStringLiteral("/"));
  if (details_ != nullptr) bus.unregisterObject(details_->objectName());
}

bool FenloPlayerService::admit(const char* method) {
  if (!calledFromDBus()) return true;
  return BusCaller::admitOnly(message(), controllerName_, QString::fromLatin1(method),
                              QStringLiteral("only the Fenlo that started this player may drive it"));
}

std::shared_ptr<const QTMovie> FenloPlayerService::movieFor(const QString& path) const {
  if (movie_ && movie_->filePath() == path) return movie_;
  return std::make_shared<const QTMovie>(path);
}

void FenloPlayerService::announceFirstFrame() {
  const int shown = window_->movieView()->loadsShown();
  if (shown == announcedLoads_ || !registered_) return;
  announcedLoads_ = shown;
  trimAfterLoad_->start();
  // Addressed to the controller: no other connection learns the path.
  QDBusMessage signal = QDBusMessage::createTargetedSignal(controllerName_, QStringLiteral("/"), PlayerBusName::kInterface,
                                                           QStringLiteral("firstFrameShown"));
  signal << announcedPath_ << shown;
  QDBusConnection::sessionBus().send(signal);
}

void FenloPlayerService::announceWindowClosed() {
  if (!registered_) return;
  QDBusMessage signal = QDBusMessage::createTargetedSignal(controllerName_, QStringLiteral("/"), PlayerBusName::kInterface,
                                                           QStringLiteral("playerWindowClosed"));
  QDBusConnection::sessionBus().send(signal);
}

QDBusObjectPath FenloPlayerService::detailsForMovie(const QString& path) {
  if (!admit("detailsForMovie")) return {};
  // The previous clip's details leave the bus with it.
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (details_ != nullptr) {
    bus.unregisterObject(details_->objectName());
    delete details_;
    details_ = nullptr;
  }
  const QString objectPath = QStringLiteral("/details/%1").arg(++detailsCount_);
  // The clip on show is answered from the movie its load opened.
  details_ = new MovieDetailsObject(path, *movieFor(path), controllerName_, this);
  details_->setObjectName(objectPath);
  new MovieDetailsAdaptor(details_);
  bus.registerObject(objectPath, details_, QDBusConnection::ExportAdaptors);
  return QDBusObjectPath(objectPath);
}

double FenloPlayerService::frameRateForMovie(const QString& path) {
  if (!admit("frameRateForMovie")) return 0.0;
  const std::shared_ptr<const QTMovie> movie = movieFor(path);
  return movie->isValid() ? movie->frameRate() : 0.0;
}

void FenloPlayerService::setMovieDetails(const QVariantMap& details) {
  if (!admit("setMovieDetails")) return;
  // The controller sends a clip's details after its load, over the one
  // connection whose messages arrive in order: they are the loaded clip's.
  // A load that failed left another clip on screen, whose rows stay.
  if (lastLoadShown_) window_->showMetadataOnceShown(details);
}

void FenloPlayerService::setStartTimecode(const QString& timecode) {
  if (!admit("setStartTimecode")) return;
  startTimecode_ = timecode;
  // The separator carries the clip's drop flag.
  window_->setTcUtility(SmpteTimecode(window_->tcUtility().nominal(), timecode, false));
}

void FenloPlayerService::setCaptureEncoding(const QString& path, const QString& gamma, const QString& gamut) {
  if (!admit("setCaptureEncoding")) return;
  nextEncoding_ = std::array<QString, 3>{path, gamma, gamut};
}

void FenloPlayerService::setViewAsRec709(bool on) {
  if (!admit("setViewAsRec709")) return;
  window_->setViewAsRec709(on);
}

bool FenloPlayerService::loadVideoFileAtPath(const QString& path, uint /*preferredCodecLibrary*/,
                                             const QStringList& audioFiles, int frameOffset,
                                             const QStringList& frameSeries, const QString& startTimecode,
                                             double frameRate) {
  if (!admit("loadVideoFileAtPath")) return false;
  lastLoadShown_ = false;
  // The clip is opened once here: the window and the details share it.
  // The controller's facts are the clip's plan: its start label (whose
  // separator carries the drop flag), rate and the sound files its card
  // names; the picture stream's own rate wins for counting frames.
  // The capture texts sent just before are this load's when they name its path.
  // A shot's later parts come in the frame series, each with its sound files.
  ClipPlan plan = ClipPlan::fromSentFacts(path, audioFiles, startTimecode, frameRate, frameSeries);
  if (nextEncoding_ && (*nextEncoding_)[0] == path) {
    plan.captureGamma = (*nextEncoding_)[1];
    plan.captureGamut = (*nextEncoding_)[2];
  }
  nextEncoding_.reset();
  // The window opens the file (the engine starting on it from its header)
  // and keeps its movie for the details. Its first frame may be shown, and
  // announced, before the load answers.
  announcedPath_ = path;
  if (!window_->load(plan)) {
    announcedPath_ = movie_ ? movie_->filePath() : QString();
    return false;
  }
  lastLoadShown_ = true;
  movie_ = window_->loadedMovie();
  startTimecode_ = startTimecode;
  frameOffset_ = frameOffset;
  parts_ = plan.isShot() ? plan.parts : QStringList{path};
  window_->updateTimeRemainingLabel(0.0);
  scale_ = 1.0;
  return true;
}

bool FenloPlayerService::loadVideoFileAtURL(const QString& url) {
  if (!admit("loadVideoFileAtURL")) return false;
  const QUrl address(url);
  return address.isLocalFile() && window_->loadMovieFile(address.toLocalFile());
}

void FenloPlayerService::forceAppToFront() {
  if (!admit("forceAppToFront")) return;
  window_->playerWindow()->show();
  window_->playerWindow()->raise();
  window_->playerWindow()->activateWindow();
}

void FenloPlayerService::setPlayerControlsVisibility(bool visible) {
  if (!admit("setPlayerControlsVisibility")) return;
  visible ? window_->showPlaybackControls() : window_->hidePlaybackControls();
}

void FenloPlayerService::setTimecodeVisibility(bool visible) {
  if (admit("setTimecodeVisibility")) window_->setTimecodeVisibility(visible);
}

void FenloPlayerService::setMetadataVisibility(bool visible) {
  if (admit("setMetadataVisibility")) window_->setMetadataVisibility(visible);
}

void FenloPlayerService::togglePlayerControls() {
  if (admit("togglePlayerControls")) window_->togglePlaybackControls();
}

void FenloPlayerService::toggleTimecodePanelVisibility() {
  if (admit("toggleTimecodePanelVisibility")) window_->toggleTimecodeVisibility();
}

void FenloPlayerService::executePlaybackCommand(uint command) {
  if (!admit("executePlaybackCommand")) return;
  // A closed window plays nothing: a command already on its way when the
  // user closed it is dropped.
  if (!window_->playerWindow()->isVisible()) return;
  window_->handlePlaybackCommand(command);
}

void FenloPlayerService::resizeMovieAsPercentageOfNativeSize(double fraction) {
  if (!admit("resizeMovieAsPercentageOfNativeSize")) return;
  if (!(fraction > 0.0) || !std::isfinite(fraction)) return;
  scale_ = fraction;
  window_->updateDisplaySize(static_cast<float>(fraction));
}

void FenloPlayerService::fitDisplaySizeToScreen() {
  if (!admit("fitDisplaySizeToScreen") || !window_->playerWindow()->isVisible()) return;
  window_->fitDisplaySizeToScreen();
}

void FenloPlayerService::fitDisplaySizeToHalfScreen() {
  if (!admit("fitDisplaySizeToHalfScreen") || !window_->playerWindow()->isVisible()) return;
  window_->fitDisplaySizeToHalfScreen();
}

void FenloPlayerService::toggleFullScreen() {
  if (admit("toggleFullScreen")) window_->toggleFullScreen();
}

void FenloPlayerService::playLoadedMovie() {
  if (!admit("playLoadedMovie")) return;
  if (lastLoadShown_ && window_->playerWindow()->isVisible()) window_->playLoadedMovie();
}

void FenloPlayerService::killCommunication() {
  if (!admit("killCommunication")) return;
  Diagnostics::log(QStringLiteral("fenlo-player: communication ended"));
  // Answer first, then leave the bus and end.
  QTimer::singleShot(0, this, [this] {
    stop();
    QCoreApplication::quit();
  });
}

QVariantMap FenloPlayerService::playerState() {
  // A read-only view, which the connection its starter names may also have.
  const QString observer = qEnvironmentVariable(kObserverVariable);
  const bool observed = calledFromDBus() && !observer.isEmpty() && message().service() == observer;
  if (!observed && !admit("playerState")) return {};
  QStringList soundFiles;
  for (const QVariant& track : window_->movieView()->trackList()) {
    const QVariantMap entry = track.toMap();
    if (entry.value(QStringLiteral("type")) == QStringLiteral("audio") && entry.value(QStringLiteral("external")).toBool())
      soundFiles.append(entry.value(QStringLiteral("external-filename")).toString());
  }
  const auto shown = [](const QWidget* widget) { return widget != nullptr && widget->isVisible(); };
  QVariantMap state;
  state.insert(QStringLiteral("startTimecode"), startTimecode_);
  state.insert(QStringLiteral("frameOffset"), frameOffset_);
  state.insert(QStringLiteral("timecode"), window_->labelTimecode()->text());
  state.insert(QStringLiteral("frame"), qlonglong(window_->frameIndexForTime(window_->movieView()->currentTime())));
  state.insert(QStringLiteral("lastFrame"), qlonglong(window_->lastFrameIndex()));
  state.insert(QStringLiteral("state"), window_->currentPlaybackState());
  state.insert(QStringLiteral("rate"), window_->rate());
  state.insert(QStringLiteral("duration"), window_->movieView()->duration());
  state.insert(QStringLiteral("framesDrawn"), window_->movieView()->framesDrawn());
  state.insert(QStringLiteral("loadsShown"), window_->movieView()->loadsShown());
  state.insert(QStringLiteral("scale"), scale_);
  state.insert(QStringLiteral("path"), movie_ ? movie_->filePath() : QString());
  state.insert(QStringLiteral("parts"), parts_);
  state.insert(QStringLiteral("soundFiles"), soundFiles);
  state.insert(QStringLiteral("metadataRows"), window_->metadataTable()->rowCount());
  QVariantMap rows;
  const QTableWidget* table = window_->metadataTable();
  for (int row = 0; row < table->rowCount(); ++row) {
    if (table->item(row, 0) && table->item(row, 1)) rows.insert(table->item(row, 0)->text(), table->item(row, 1)->text());
  }
  state.insert(QStringLiteral("metadata"), rows);
  state.insert(QStringLiteral("controls"), shown(window_->panelPlaybackControls()));
  state.insert(QStringLiteral("timecodePanel"), shown(window_->panelTimecode()));
  state.insert(QStringLiteral("metadataPanel"), shown(window_->panelMetadata()));
  state.insert(QStringLiteral("window"), shown(window_->playerWindow()));
  // "x y width height": a text crosses the bus as it is.
  const auto frame = [](const QRect& rect) {
    return QStringLiteral("%1 %2 %3 %4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
  };
  state.insert(QStringLiteral("fullScreen"), window_->isFullScreen());
  state.insert(QStringLiteral("viewAsRec709"), window_->viewAsRec709());
  state.insert(QStringLiteral("viewLabel"), window_->viewLabel());
  state.insert(QStringLiteral("title"), window_->playerWindow()->windowTitle());
  state.insert(QStringLiteral("windowFrame"), frame(window_->playerWindow()->frameGeometry()));
  const QScreen* screen = window_->playerWindow()->screen();
  state.insert(QStringLiteral("screenFrame"), frame(screen != nullptr ? screen->availableGeometry() : QRect()));
  state.insert(QStringLiteral("controlsFrame"), frame(window_->panelPlaybackControls()->frameGeometry()));
  state.insert(QStringLiteral("timecodeFrame"), frame(window_->panelTimecode()->frameGeometry()));
  state.insert(QStringLiteral("metadataFrame"), frame(window_->panelMetadata()->frameGeometry()));
  return state;
}
