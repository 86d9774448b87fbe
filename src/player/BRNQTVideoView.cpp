#include "player/BRNQTVideoView.h"

#include <QMetaObject>
#include <QEvent>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <mpv/client.h>
#include <mpv/render_gl.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <clocale>
#include <cmath>
#include <limits>
#include <utility>

#include "base/Diagnostics.h"
#include "base/NotificationCenter.h"
#include "base/UserDefaults.h"

namespace {

const QString kTimeUpdatedByPlayback = QStringLiteral("BRNQTVideoCurrentTimeUpdatedByPlayback");
const QString kHardwareDecodingKey = QStringLiteral("FenloHardwareDecoding");

enum Observed : uint64_t { kTimePos = 1, kPause, kEofReached, kDuration };
// The reply to a loadfile command, to a seek, and to the read of where a seek landed.
constexpr uint64_t kLoadReply = 100;
constexpr uint64_t kSeekReply = 101;
constexpr uint64_t kLandingReply = 102;
constexpr uint64_t kMeasuredRateReply = 103;
constexpr uint64_t kTimeReadAgainReply = 104;
// Seeks again from further back before taking the frame a seek landed on.
constexpr int kMaxSeekRetries = 8;

void* procAddress(void* /*context*/, const char* name) {
  QOpenGLContext* context = QOpenGLContext::currentContext();
  return context ? reinterpret_cast<void*>(context->getProcAddress(name)) : nullptr;
}

QVariant nodeToVariant(const mpv_node& node) {
  switch (node.format) {
    case MPV_FORMAT_STRING:
      return QString::fromUtf8(node.u.string);
    case MPV_FORMAT_FLAG:
      return node.u.flag != 0;
    case MPV_FORMAT_INT64:
      return QVariant::fromValue<qint64>(node.u.int64);
    case MPV_FORMAT_DOUBLE:
      return node.u.double_;
    case MPV_FORMAT_NODE_ARRAY: {
      QVariantList list;
      for (int i = 0; i < node.u.list->num; ++i) list.append(nodeToVariant(node.u.list->values[i]));
      return list;
    }
    case MPV_FORMAT_NODE_MAP: {
      QVariantMap map;
      for (int i = 0; i < node.u.list->num; ++i)
        map.insert(QString::fromUtf8(node.u.list->keys[i]), nodeToVariant(node.u.list->values[i]));
      return map;
    }
    default:
      return {};
  }
}

}  // namespace

void BRNQTVideoView::HandleDeleter::operator()(mpv_handle* handle) const { mpv_terminate_destroy(handle); }
void BRNQTVideoView::RenderDeleter::operator()(mpv_render_context* context) const { mpv_render_context_free(context); }

BRNQTVideoView::BRNQTVideoView(QWidget* parent)
    : QWidget(parent), duration_(std::numeric_limits<double>::quiet_NaN()), surface_(new QWindow) {
  // The picture goes straight to a native window of its own: a widget's
  // framebuffer would be composed into the top-level window once more for
  // every frame, which costs as much as the drawing on software OpenGL.
  // Mouse and keys pass through it to the player window.
  surface_->setSurfaceType(QSurface::OpenGLSurface);
  surface_->setFlag(Qt::WindowTransparentForInput);
  surface_->installEventFilter(this);
  connect(this, &BRNQTVideoView::loadFailed, this, [this] { ++loadFailures_; });
  QWidget* container = QWidget::createWindowContainer(surface_, this);
  container->setFocusPolicy(Qt::NoFocus);
  container->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(container);
  // libmpv refuses to start under a locale whose decimal point is not '.'.
  std::setlocale(LC_NUMERIC, "C");
  mpv_handle* handle = mpv_create();
  if (handle == nullptr) {
    engineError_ = QStringLiteral("The playback engine could not be created.");
    Diagnostics::log(engineError_);
    return;
  }
  handle_.reset(handle);
  const bool hardware = UserDefaults::standardUserDefaults().boolForKey(kHardwareDecodingKey);
  const std::pair<const char*, const char*> options[] = {
      {"vo", "libmpv"},          // frames go to our render context, never a window of its own
      {"hwdec", hardware ? "auto-safe" : "no"},
      {"gpu-hwdec-interop", "no"},
      {"keep-open", "yes"},      // the last frame stays and time-pos stays valid at the end
      {"idle", "yes"},
      {"pause", "yes"},          // clips open paused on their first frame
      {"hr-seek", "yes"},
      {"ao", "pulse,null"},
      {"audio-display", "no"},
      {"input-default-bindings", "no"},
      {"input-vo-keyboard", "no"},
      {"osc", "no"},
      {"terminal", "no"},
      {"config", "no"},
      // No scripts: their hooks hold up every file's load.
      {"ytdl", "no"},
      {"load-scripts", "no"},
      {"load-stats-overlay", "no"},
      {"load-osd-console", "no"},
      {"load-auto-profiles", "no"},
  };
  for (const auto& [name, value] : options) mpv_set_option_string(handle, name, value);
  if (mpv_initialize(handle) < 0) {
    engineError_ = QStringLiteral("The playback engine could not be started.");
    Diagnostics::log(engineError_);
    handle_.reset();
    return;
  }
  mpv_request_log_messages(handle, "error");
  mpv_observe_property(handle, kTimePos, "time-pos", MPV_FORMAT_DOUBLE);
  mpv_observe_property(handle, kPause, "pause", MPV_FORMAT_FLAG);
  mpv_observe_property(handle, kEofReached, "eof-reached", MPV_FORMAT_FLAG);
  mpv_observe_property(handle, kDuration, "duration", MPV_FORMAT_DOUBLE);
  mpv_set_wakeup_callback(
      handle,
      [](void* data) {
        auto* view = static_cast<BRNQTVideoView*>(data);
        // Called on mpv's threads: only queue the draining to the main thread.
        if (!view->wakeupQueued_.exchange(true))
          QMetaObject::invokeMethod(view, &BRNQTVideoView::drainEvents, Qt::QueuedConnection);
      },
      this);
}

BRNQTVideoView::~BRNQTVideoView() {
  if (handle_) mpv_set_wakeup_callback(handle_.get(), nullptr, nullptr);
  if (context_ && context_->makeCurrent(surface_)) {
    freeRenderContext();
    context_->doneCurrent();
  }
  freeRenderContext();
  handle_.reset();
}

void BRNQTVideoView::freeRenderContext() {
  if (render_) mpv_render_context_set_update_callback(render_.get(), nullptr, nullptr);
  render_.reset();
}

bool BRNQTVideoView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == surface_) {
    if (event->type() == QEvent::Expose && surface_->isExposed()) {
      if (!context_) initializeDrawing();
      backBufferCurrent_ = false;
      present();
    } else if (event->type() == QEvent::Resize) {
      backBufferCurrent_ = false;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void BRNQTVideoView::initializeDrawing() {
  context_ = std::make_unique<QOpenGLContext>();
  context_->setFormat(surface_->requestedFormat());
  if (!handle_) return;
  mpv_render_context* render = nullptr;
  bool ok = context_->create() && context_->makeCurrent(surface_);
  if (ok) {
    mpv_opengl_init_params glInit{procAddress, nullptr};
    int advanced = 0;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &glInit},
        {MPV_RENDER_PARAM_ADVANCED_CONTROL, &advanced},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    ok = mpv_render_context_create(&render, handle_.get(), params) >= 0;
    context_->doneCurrent();
  }
  if (!ok) {
    engineError_ = QStringLiteral("The playback engine could not draw into this window (no OpenGL).");
    Diagnostics::log(engineError_);
    if (!pendingPath_.isEmpty()) {
      pendingPath_.clear();
      loadPhase_ = LoadPhase::Idle;
      Q_EMIT loadFailed(engineError_);
    }
    return;
  }
  render_.reset(render);
  mpv_render_context_set_update_callback(
      render,
      [](void* data) {
        auto* view = static_cast<BRNQTVideoView*>(data);
        // Called on mpv's threads: only flag and queue the drawing.
        if (!view->renderRequested_.exchange(true))
          QMetaObject::invokeMethod(view, &BRNQTVideoView::renderUpdate, Qt::QueuedConnection);
      },
      this);
  if (!startPendingLoad()) Q_EMIT loadFailed(QStringLiteral("the playback engine refused the file"));
}

void BRNQTVideoView::prepareDrawing() {
  if (context_ || !handle_) return;
  // The top-level window first: the picture's window is made as its child.
  window()->winId();
  if (surface_->handle() == nullptr) surface_->create();
  if (surface_->handle() != nullptr) initializeDrawing();
}

bool BRNQTVideoView::canShowPictures() const { return render_ && surface_->isExposed(); }

void BRNQTVideoView::drawPendingFrame() {
  if (renderRequested_) renderUpdate();
}

void BRNQTVideoView::renderUpdate() {
  renderRequested_ = false;
  if (!render_) return;
  if (!(mpv_render_context_update(render_.get()) & MPV_RENDER_UPDATE_FRAME)) return;
  mpv_render_frame_info info{};
  const bool redraw = mpv_render_context_get_info(render_.get(), {MPV_RENDER_PARAM_NEXT_FRAME_INFO, &info}) >= 0 &&
                      (info.flags & MPV_RENDER_FRAME_INFO_REDRAW) != 0;
  if (!context_->makeCurrent(surface_)) return;
  // The engine waits until each frame it hands over has been drawn, so it
  // is drawn at once. Redraws while a file is on its way (the clip it
  // replaces being closed), or while nothing is on screen, are taken
  // undrawn: each would cost a whole presentation.
  const bool onItsWay = loadPhase_ == LoadPhase::Opening || loadPhase_ == LoadPhase::Opened;
  if ((redraw && onItsWay) || !surface_->isExposed()) {
    int skip = 1;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_SKIP_RENDERING, &skip}, {MPV_RENDER_PARAM_INVALID, nullptr}};
    mpv_render_context_render(render_.get(), params);
    context_->doneCurrent();
    return;
  }
  // A frame still waiting for its time is presented now, a little early,
  // rather than drawn over by the next one and never seen (a held one is
  // drawn over: the newest is shown once confirmed).
  if (newFrame_ && hold_ == Hold::None) present();
  renderFrame();
  backBufferCurrent_ = true;
  newFrameIsVideo_ = newFrameIsVideo_ || !redraw;
  if (hold_ == Hold::Tentative && !redraw && (loadPhase_ == LoadPhase::Opened || loadPhase_ == LoadPhase::Restarted))
    heldPictureDrawn_ = true;
  newFrame_ = true;
  // Playing, frames come a little ahead of their time: drawn now without
  // waiting on this thread, presented at their time (by the timer of the
  // frame drawn last only).
  const int64_t early =
      !paused_ && info.target_time > 0 ? info.target_time - mpv_get_time_us(handle_.get()) : 0;
  const uint64_t serial = ++framesRendered_;
  if (early > 1000) {
    QTimer::singleShot(std::chrono::milliseconds(early / 1000), this, [this, serial] {
      if (newFrame_ && serial == framesRendered_) present();
    });
  } else {
    present();
  }
}

QSize BRNQTVideoView::pixelSize() const {
  const qreal ratio = surface_->devicePixelRatio();
  return QSize(static_cast<int>(surface_->width() * ratio), static_cast<int>(surface_->height() * ratio));
}

void BRNQTVideoView::renderFrame(unsigned framebuffer, QSize size) {
  if (size.isEmpty()) size = pixelSize();
  mpv_opengl_fbo fbo{static_cast<int>(framebuffer), size.width(), size.height(), 0};
  int flip = 1;
  int block = 0;  // the present is timed instead (renderUpdate)
  mpv_render_param params[] = {
      {MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
      {MPV_RENDER_PARAM_FLIP_Y, &flip},
      {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
      {MPV_RENDER_PARAM_INVALID, nullptr},
  };
  mpv_render_context_render(render_.get(), params);
}

void BRNQTVideoView::present() {
  // Held pictures stay in the back buffer (the previous clip's last one on
  // screen) until the load is confirmed.
  if (hold_ != Hold::None) return;
  if (!render_ || !surface_->isExposed() || !context_->makeCurrent(surface_)) return;
  // After a swap or a resize the back buffer holds nothing: the engine
  // draws its current frame again.
  if (!backBufferCurrent_) renderFrame();
  context_->swapBuffers(surface_);
  backBufferCurrent_ = false;
  const bool video = newFrame_ && newFrameIsVideo_;
  const bool counted = newFrame_;
  newFrame_ = false;
  newFrameIsVideo_ = false;
  if (!counted) return;
  ++framesDrawn_;
  // Only a video frame can be the one a load or seek waits for.
  if (video) {
    lastFrameDrawnAt_ = steadyNanoseconds();
    paintedSinceSettled_ = true;
    if (settleAwaitsPaint_) settle();
  }
  Q_EMIT frameDrawn();
}

QImage BRNQTVideoView::grabFramebuffer() {
  if (!render_ || !context_->makeCurrent(surface_)) return {};
  const QSize size = pixelSize();
  if (size.isEmpty()) return {};
  QOpenGLFramebufferObject framebuffer(size);
  renderFrame(framebuffer.handle(), size);
  QImage image = framebuffer.toImage();
  context_->doneCurrent();
  return image;
}

void BRNQTVideoView::settle() {
  settleAwaitsPaint_ = false;
  paintedSinceSettled_ = false;
  ++settledCount_;
  settledFrameDrawnAt_ = lastFrameDrawnAt_;
  if (loadPhase_ == LoadPhase::Opened || loadPhase_ == LoadPhase::Restarted) {
    loadPhase_ = LoadPhase::Idle;
    rateAskedAtLoad_ = loadSerial_;
    mpv_get_property_async(handle_.get(), kMeasuredRateReply, "estimated-vf-fps", MPV_FORMAT_DOUBLE);
    ++loadsShown_;
    Q_EMIT loadShown();
    Q_EMIT firstFrameDrawn();
  }
  Q_EMIT settled();
}

void BRNQTVideoView::restarted() {
  // The engine waits for a load's or seek's first frame to be drawn
  // before it reports the restart, unless it gave up waiting for this
  // thread: then the frame is the next one drawn.
  if (paintedSinceSettled_) {
    settle();
  } else {
    settleAwaitsPaint_ = true;
    // Nothing new on its way to the screen (a clip without picture):
    // what the engine shows now is presented.
    if (!newFrame_ && render_) {
      newFrame_ = true;
      newFrameIsVideo_ = true;
      backBufferCurrent_ = false;
      present();
    }
  }
}

void BRNQTVideoView::seekLanded(double seconds) {
  if (!seekPending()) return;
  const double frame = 1.0 / frameRate_;
  const double past = std::isfinite(seconds) ? seconds - seekTarget_ : 0.0;
  if (past > 0.5 * frame) {
    // Decoding resumed at a keyframe after the frame asked for: start that
    // far back and more (GOPs differ within a clip), unless this seek
    // already started from the beginning.
    if (seekRetries_ < kMaxSeekRetries && seekLeadIn_ < seekTarget_) {
      ++seekRetries_;
      seekLeadIn_ = 2.0 * seekLeadIn_ + past + frame;
      sendSeek();
      return;
    }
    Diagnostics::log(QStringLiteral("Playback: a seek to %1 s landed at %2 s").arg(seekTarget_).arg(seconds));
  }
  seekTarget_ = NAN;
  if (std::isfinite(seconds)) {
    landedTime_ = seconds;
    setCurrentTime(seconds);
  }
  restarted();
}

void BRNQTVideoView::setCurrentTime(double seconds) {
  currentTime_ = seconds;
  // The labels show the clip on screen: a held load's times wait.
  if (hold_ != Hold::None) return;
  Q_EMIT timeChanged(currentTime_);
  NotificationCenter::defaultCenter().postNotificationName(kTimeUpdatedByPlayback, currentTime_);
}

int64_t BRNQTVideoView::steadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void BRNQTVideoView::drainEvents() {
  wakeupQueued_ = false;
  if (!handle_) return;
  for (;;) {
    const mpv_event* event = mpv_wait_event(handle_.get(), 0);
    if (event->event_id == MPV_EVENT_NONE) break;
    switch (event->event_id) {
      case MPV_EVENT_LOG_MESSAGE: logMessage(*static_cast<const mpv_event_log_message*>(event->data)); break;
      case MPV_EVENT_PLAYBACK_RESTART: playbackRestarted(); break;
      case MPV_EVENT_GET_PROPERTY_REPLY: propertyRead(*event); break;
      case MPV_EVENT_COMMAND_REPLY: commandAnswered(*event); break;
      case MPV_EVENT_START_FILE: startedFile(static_cast<const mpv_event_start_file*>(event->data)->playlist_entry_id); break;
      case MPV_EVENT_FILE_LOADED: fileLoaded(); break;
      case MPV_EVENT_END_FILE: fileEnded(*static_cast<const mpv_event_end_file*>(event->data)); break;
      case MPV_EVENT_PROPERTY_CHANGE: propertyChanged(*event); break;
      default: break;
    }
  }
}

void BRNQTVideoView::logMessage(const mpv_event_log_message& message) {
  lastEngineError_ = QString::fromUtf8(message.text).trimmed();
  Diagnostics::log(QStringLiteral("Playback: %1: %2").arg(QString::fromUtf8(message.prefix), lastEngineError_));
}

void BRNQTVideoView::playbackRestarted() {
  // A restart of the clip being replaced leaves the new one on its way.
  if (loadPhase_ == LoadPhase::Opened) loadPhase_ = LoadPhase::Restarted;
  // A seek the engine has not taken yet restarts playback once more.
  if (seeksUnanswered_ > 0) return;
  // Paused on an exact seek's frame: where it landed is read first
  // (the time-pos change may come after the restart).
  if (seekPending() && frameRate_ > 0.0 && paused_) {
    landingSerial_ = seekSerial_;
    mpv_get_property_async(handle_.get(), kLandingReply, "time-pos", MPV_FORMAT_DOUBLE);
    return;
  }
  if (seekPending()) {
    seekTarget_ = NAN;
    if (std::isfinite(observedTime_)) setCurrentTime(observedTime_);
  }
  restarted();
}

void BRNQTVideoView::propertyRead(const mpv_event& event) {
  const auto* property = static_cast<const mpv_event_property*>(event.data);
  const bool number = event.error >= 0 && property->format == MPV_FORMAT_DOUBLE && property->data != nullptr;
  const double value = number ? *static_cast<const double*>(property->data) : NAN;
  if (event.reply_userdata == kLandingReply && landingSerial_ == seekSerial_ && seeksUnanswered_ == 0) {
    seekLanded(value);
  } else if (event.reply_userdata == kMeasuredRateReply && rateAskedAtLoad_ == loadSerial_) {
    if (number) Q_EMIT frameRateMeasured(value);
  } else if (event.reply_userdata == kTimeReadAgainReply && std::isfinite(landedTime_)) {
    if (number) {
      landedTime_ = value;
      setCurrentTime(landedTime_);
    }
  }
}

void BRNQTVideoView::commandAnswered(const mpv_event& event) {
  if (event.reply_userdata == kSeekReply) {
    seeksUnanswered_ = std::max(0, seeksUnanswered_ - 1);
    // A refused seek (no file yet) restarts nothing.
    if (event.error < 0 && seeksUnanswered_ == 0 && seekPending()) {
      seekTarget_ = NAN;
      if (std::isfinite(observedTime_)) setCurrentTime(observedTime_);
    }
  }
  if (event.reply_userdata != kLoadReply) return;
  // Answers come in the order the loads were sent; only the latest load's
  // counts: it names its playlist entry, or it failed.
  const uint64_t serial = loadsUnanswered_.isEmpty() ? 0 : loadsUnanswered_.takeFirst();
  if (serial != loadSerial_) return;
  if (event.error >= 0) {
    latestAnswered_ = true;
    const auto* command = static_cast<const mpv_event_command*>(event.data);
    const QVariantMap result = command != nullptr ? nodeToVariant(command->result).toMap() : QVariantMap();
    if (result.contains(QStringLiteral("playlist_entry_id")))
      latestEntry_ = result.value(QStringLiteral("playlist_entry_id")).toLongLong();
    releaseRestoredHold();
  } else {
    if (hold_ == Hold::Restoring) hold_ = Hold::None;
    loadPhase_ = LoadPhase::Idle;
    const QString reason = QStringLiteral("the playback engine refused the file (%1)")
                               .arg(QString::fromUtf8(mpv_error_string(event.error)));
    announce([this, reason] { Q_EMIT loadFailed(reason); });
  }
}

void BRNQTVideoView::startedFile(int64_t entry) { startedEntry_ = entry; }

// Once the clip put back is loaded again its pictures may show (when the
// engine's answer names no entry, the next file loaded is taken to be it).
void BRNQTVideoView::releaseRestoredHold() {
  if (hold_ == Hold::Restoring && latestAnswered_ && loadedEntry_ != -2 &&
      (latestEntry_ < 0 || loadedEntry_ == latestEntry_))
    hold_ = Hold::None;
}

void BRNQTVideoView::fileLoaded() {
  loadedEntry_ = startedEntry_;
  releaseRestoredHold();
  hasMovie_ = true;
  loadPhase_ = LoadPhase::Opened;
  // What was drawn so far belongs to the file this one replaces.
  paintedSinceSettled_ = false;
  settleAwaitsPaint_ = false;
  announce([this] { Q_EMIT movieLoaded(); });
}

void BRNQTVideoView::fileEnded(const mpv_event_end_file& end) {
  if (end.reason != MPV_END_FILE_REASON_ERROR) return;
  // A file replaced since (one abandoned, say) fails no one.
  if (latestEntry_ >= 0 && end.playlist_entry_id != latestEntry_) return;
  if (hold_ == Hold::Restoring) hold_ = Hold::None;
  hasMovie_ = false;
  loadPhase_ = LoadPhase::Idle;
  QString reason = QString::fromUtf8(mpv_error_string(end.error));
  if (!lastEngineError_.isEmpty()) reason += QStringLiteral(" (%1)").arg(lastEngineError_);
  announce([this, reason] { Q_EMIT loadFailed(reason); });
}

void BRNQTVideoView::propertyChanged(const mpv_event& event) {
  const auto* property = static_cast<const mpv_event_property*>(event.data);
  const bool present = property->format != MPV_FORMAT_NONE && property->data != nullptr;
  switch (event.reply_userdata) {
    case kTimePos:
      if (present) timePosChanged(*static_cast<const double*>(property->data));
      break;
    case kPause:
      if (present) paused_ = *static_cast<const int*>(property->data) != 0;
      break;
    case kDuration:
      duration_ = present ? *static_cast<const double*>(property->data) : std::numeric_limits<double>::quiet_NaN();
      break;
    case kEofReached: {
      const bool ended = present && *static_cast<const int*>(property->data) != 0;
      if (ended && !ended_) announce([this] { Q_EMIT movieDidEnd(); });
      ended_ = ended;
      break;
    }
    default:
      break;
  }
}

void BRNQTVideoView::timePosChanged(double seconds) {
  observedTime_ = seconds;
  // While a seek is on its way, time-pos names its target, or a frame it
  // landed on wrongly: the restart settles it.
  if (seekPending()) return;
  if (paused_ && std::isfinite(landedTime_)) {
    if (seconds != landedTime_) mpv_get_property_async(handle_.get(), kTimeReadAgainReply, "time-pos", MPV_FORMAT_DOUBLE);
    return;
  }
  setCurrentTime(seconds);
}

QString BRNQTVideoView::soundGraph(int firstTrack, int trackCount, int channels) {
  if (trackCount <= 0 || firstTrack <= 0) return {};
  QString inputs;
  for (int i = 0; i < trackCount; ++i) inputs += QStringLiteral("[aid%1]").arg(firstTrack + i);
  channels = std::max(channels, trackCount);
  if (channels == 1) return inputs + QStringLiteral("pan=stereo|c0=c0|c1=c0[ao]");
  // One output layout whatever the file count: changing it while playing
  // stalls the picture.
  QStringList left;
  QStringList right;
  for (int c = 0; c < channels; ++c) (c % 2 == 0 ? left : right).append(QStringLiteral("c%1").arg(c));
  const QString merge = trackCount > 1 ? QStringLiteral("amerge=inputs=%1,").arg(trackCount) : QString();
  return inputs + merge + QStringLiteral("pan=stereo|c0<%1|c1<%2[ao]").arg(left.join('+'), right.join('+'));
}

namespace {

// One timeline segment: "%<bytes>%path", and its length when known.
QByteArray shotSegment(const QString& path, double seconds) {
  const QByteArray file = path.toUtf8();
  QByteArray segment = '%' + QByteArray::number(file.size()) + '%' + file;
  if (std::isfinite(seconds) && seconds > 0.0) segment += ",length=" + QByteArray::number(seconds, 'f', 9);
  return segment;
}

}  // namespace

QByteArray BRNQTVideoView::shotAddress(const QList<Source::Part>& parts) {
  qsizetype channels = parts.isEmpty() ? 0 : parts.first().soundFiles.size();
  for (const Source::Part& part : parts) channels = std::min(channels, part.soundFiles.size());
  QList<QByteArray> streams;
  QList<QByteArray> pictures;
  for (const Source::Part& part : parts) pictures.append(shotSegment(part.path, part.seconds));
  streams.append(pictures.join(';'));
  // Each channel's parts are cut to their pictures' lengths: a sound file a
  // little longer or shorter than its picture never shifts the next part.
  for (qsizetype channel = 0; channel < channels; ++channel) {
    QList<QByteArray> sound;
    for (const Source::Part& part : parts) sound.append(shotSegment(part.soundFiles.at(channel), part.seconds));
    streams.append(sound.join(';'));
  }
  if (streams.size() == 1) return "edl://" + streams.first();
  return "edl://!new_stream;" + streams.join(";!new_stream;");
}

bool BRNQTVideoView::codecIsIntraOnly(const QString& codecName) {
  static const QSet<QString> intra = {QStringLiteral("prores"), QStringLiteral("dnxhd"), QStringLiteral("mjpeg"),
                                      QStringLiteral("dvvideo"), QStringLiteral("jpeg2000"), QStringLiteral("rawvideo"),
                                      QStringLiteral("v210"), QStringLiteral("ffv1"), QStringLiteral("huffyuv"),
                                      QStringLiteral("utvideo"), QStringLiteral("cfhd")};
  return intra.contains(codecName);
}

namespace {

// The engine copies the value; requests on one handle run in order.
void setPropertyLater(mpv_handle* handle, const char* name, const char* value) {
  const char* text = value;
  mpv_set_property_async(handle, 0, name, MPV_FORMAT_STRING, &text);
}

}  // namespace

void BRNQTVideoView::setViewShader(const QString& shaderPath, bool streamColourIsMapped) {
  if (!handle_) return;
  // The filter that sets the tags aside costs every load some milliseconds:
  // only where the engine would map the picture under the table.
  const bool setAside = !shaderPath.isEmpty() && streamColourIsMapped;
  if (setAside != streamColourSetAside_) {
    streamColourSetAside_ = setAside;
    setPropertyLater(handle_.get(), "vf", setAside ? "format=gamma=bt.1886:primaries=bt.709:light=display" : "");
  }
  if (shaderPath == viewShader_) return;
  viewShader_ = shaderPath;
  // A node array: a ':' in a path is safe there.
  const QByteArray path = shaderPath.toUtf8();
  mpv_node value;
  value.format = MPV_FORMAT_STRING;
  value.u.string = const_cast<char*>(path.constData());
  mpv_node_list list{shaderPath.isEmpty() ? 0 : 1, &value, nullptr};
  mpv_node node;
  node.format = MPV_FORMAT_NODE_ARRAY;
  node.u.list = &list;
  mpv_set_property_async(handle_.get(), 0, "glsl-shaders", MPV_FORMAT_NODE, &node);
}

namespace {

// Each decoder thread holds back one more picture before the first comes
// out (frame threading), while a seek's run from its keyframe goes faster
// with more: up to 2K (1088 coded lines, as an MXF header gives 1080p) one
// thread for each core this process may use, between two and six (on 8
// cores six step HEVC 1080p in 35 ms against 42 with four, the first
// picture 1 ms later); larger pictures get one thread a core.
QByteArray decoderThreadsFor(const QSize& picture) {
  if (picture.isEmpty() || picture.width() > 2048 || picture.height() > 1088) return "0";
  return QByteArray::number(std::clamp(QThread::idealThreadCount(), 2, 6));
}

QString soundGraphOf(const BRNQTVideoView::Source& source) {
  return source.soundFiles.isEmpty()
             ? QString()
             : BRNQTVideoView::soundGraph(source.mainSoundTracks + 1, source.addedSoundTracks, source.addedChannels);
}

}  // namespace

bool BRNQTVideoView::loadsAlike(const Source& a, const Source& b) {
  const auto partPaths = [](const Source& source) {
    QStringList paths;
    for (const Source::Part& part : source.parts) paths.append(part.path);
    return paths;
  };
  return a.path == b.path && a.soundFiles == b.soundFiles && soundGraphOf(a) == soundGraphOf(b) &&
         a.intraOnly == b.intraOnly && decoderThreadsFor(a.pictureSize) == decoderThreadsFor(b.pictureSize) &&
         a.streamsKnown == b.streamsKnown && partPaths(a) == partPaths(b);
}

bool BRNQTVideoView::loadSource(const Source& source) {
  hold_ = Hold::None;
  heldSignals_.clear();
  shownSource_ = source;
  return startLoad(source, 0.0);
}

bool BRNQTVideoView::loadSourceTentatively(const Source& source) {
  // Where the clip on screen stands, for putting it back (a load held
  // already replaced it: that one's place is kept).
  if (hold_ == Hold::None) {
    restoreTime_ = std::isfinite(currentTime_) ? currentTime_ : 0.0;
    restoreRate_ = rate();
  }
  hold_ = Hold::Tentative;
  heldSource_ = source;
  heldPictureDrawn_ = false;
  return startLoad(source, 0.0);
}

void BRNQTVideoView::announce(const std::function<void()>& signal) {
  if (hold_ == Hold::Tentative) heldSignals_.append(signal);
  else signal();
}

void BRNQTVideoView::processEngineEvents() { drainEvents(); }

void BRNQTVideoView::confirmLoad() {
  if (hold_ != Hold::Tentative) return;
  hold_ = Hold::None;
  shownSource_ = heldSource_;
  for (const std::function<void()>& signal : std::exchange(heldSignals_, {})) signal();
  // The times held back meanwhile, then the picture waiting.
  if (std::isfinite(observedTime_) && !seekPending()) setCurrentTime(observedTime_);
  if (newFrame_) present();
}

void BRNQTVideoView::abandonLoad() {
  if (hold_ != Hold::Tentative) return;
  heldSignals_.clear();
  if (!shownSource_) {
    unload();
    return;
  }
  const double rate = restoreRate_;
  hold_ = Hold::Restoring;
  startLoad(*shownSource_, restoreTime_);
  if (rate != 0.0) setRate(rate);
}

bool BRNQTVideoView::startLoad(const Source& source, double startSeconds) {
  if (!handle_) return false;
  mpv_handle* handle = handle_.get();
  // Options for the next file: its separate sound files as a node array (a
  // ':' in a path is safe there) and the graph built from their real count.
  // A shot's sound files are tracks of its timeline instead.
  const bool shot = source.parts.size() > 1;
  const QStringList externalSound = shot ? QStringList() : source.soundFiles;
  QList<QByteArray> files;
  for (const QString& file : externalSound) files.append(file.toUtf8());
  std::vector<mpv_node> values(files.size());
  for (int i = 0; i < files.size(); ++i) {
    values[i].format = MPV_FORMAT_STRING;
    values[i].u.string = files[i].data();
  }
  mpv_node_list list{static_cast<int>(values.size()), values.data(), nullptr};
  mpv_node node;
  node.format = MPV_FORMAT_NODE_ARRAY;
  node.u.list = &list;
  // Setting the filter graph on a loaded file rebuilds its playback: only
  // changed values are sent.
  if (!soundOptionsSet_ || externalSound != soundFiles_)
    mpv_set_property_async(handle, 0, "audio-files", MPV_FORMAT_NODE, &node);
  soundFiles_ = externalSound;
  const QString graph = soundGraphOf(source);
  if (!soundOptionsSet_ || graph != soundGraph_) setPropertyLater(handle, "lavfi-complex", graph.toUtf8().constData());
  soundGraph_ = graph;
  soundOptionsSet_ = true;
  // Larger backward batches keep intra-only clips near the asked rate; the
  // same on long-GOP clips overflows the reversal queue.
  if (source.intraOnly != intraOnly_ || !batchSet_)
    setPropertyLater(handle, "video-backward-batch", source.intraOnly ? "25" : "1");
  batchSet_ = true;
  intraOnly_ = source.intraOnly;
  frameRate_ = source.frameRate;
  ++loadSerial_;
  seekTarget_ = NAN;
  seekRetries_ = 0;
  seekLeadIn_ = 0.0;
  landedTime_ = NAN;
  observedTime_ = NAN;
  const QByteArray threads = decoderThreadsFor(source.pictureSize);
  if (threads != decoderThreads_) setPropertyLater(handle, "vd-lavc-threads", threads.constData());
  decoderThreads_ = threads;
  // Streams the header named in full need no second look: the stream
  // information pass decodes pictures (seven of an H.264 stream) before
  // the first is shown. The clip's own facts come from the movie layer.
  const QByteArray probe = source.streamsKnown && !shot ? "nostreams" : "auto";
  if (probe != probeInfo_) setPropertyLater(handle, "demuxer-lavf-probe-info", probe.constData());
  probeInfo_ = probe;
  setDirection(false);
  // Sent without waiting: the engine may be waiting for this thread to draw,
  // and a blocking set would stall until it gives up.
  setPropertyLater(handle, "speed", "1");
  setPropertyLater(handle, "pause", "yes");
  paused_ = true;
  rate_ = 1.0;
  ended_ = false;
  currentTime_ = startSeconds;
  duration_ = std::numeric_limits<double>::quiet_NaN();
  lastEngineError_.clear();
  loadPhase_ = LoadPhase::Opening;
  paintedSinceSettled_ = false;
  settleAwaitsPaint_ = false;
  hasMovie_ = false;
  latestEntry_ = -1;
  latestAnswered_ = false;
  loadedEntry_ = -2;  // none since this load was sent
  pendingPath_ = shot ? shotAddress(source.parts) : source.path.toUtf8();
  pendingOptions_ = startSeconds > 0.0 ? QByteArrayLiteral("start=") + QByteArray::number(startSeconds, 'f', 6)
                                       : QByteArray();
  // vo=libmpv needs the render context, which exists once the view's
  // window has been shown on screen; until then the file waits.
  return !render_ || startPendingLoad();
}

void BRNQTVideoView::unload() {
  pendingPath_.clear();
  pendingOptions_.clear();
  hold_ = Hold::None;
  heldSignals_.clear();
  loadPhase_ = LoadPhase::Idle;
  hasMovie_ = false;
  if (!handle_) return;
  const char* command[] = {"stop", nullptr};
  mpv_command_async(handle_.get(), 0, command);
}

bool BRNQTVideoView::startPendingLoad() {
  if (pendingPath_.isEmpty()) return true;
  const QByteArray path = std::exchange(pendingPath_, QByteArray());
  const QByteArray options = std::exchange(pendingOptions_, QByteArray());
  const char* command[] = {"loadfile", path.constData(), "replace", options.isEmpty() ? nullptr : options.constData(),
                           nullptr};
  if (mpv_command_async(handle_.get(), kLoadReply, command) < 0) {
    loadPhase_ = LoadPhase::Idle;
    return false;
  }
  loadsUnanswered_.append(loadSerial_);
  return true;
}

void BRNQTVideoView::setDirection(bool backward) {
  if (!handle_ || backward == backward_) return;
  backward_ = backward;
  setPropertyLater(handle_.get(), "play-dir", backward ? "backward" : "forward");
}

void BRNQTVideoView::play() {
  if (!handle_) return;
  if (paused_) setRate(1.0);
}

void BRNQTVideoView::pause() {
  if (!handle_) return;
  setPropertyLater(handle_.get(), "pause", "yes");
  paused_ = true;
  // Stopped playing backward, time-pos names the frame queued next, which is
  // never shown; turning forward again re-seeks exactly to that frame, so
  // the picture and its label agree.
  setDirection(false);
}

void BRNQTVideoView::setRate(double rate) {
  if (!handle_) return;
  if (rate == 0.0 || !std::isfinite(rate)) {
    pause();
    return;
  }
  if (rate < 0.0 && !backward_ && std::isfinite(duration_) && currentTime_ >= duration_ - 0.1) {
    // Backward play from the very end is slow to start: leave the end first.
    const char* command[] = {"frame-back-step", nullptr};
    mpv_command_async(handle_.get(), 0, command);
  }
  setDirection(rate < 0.0);
  landedTime_ = NAN;
  const QByteArray speed = QByteArray::number(std::abs(rate), 'g', 17);
  setPropertyLater(handle_.get(), "speed", speed.constData());
  setPropertyLater(handle_.get(), "pause", "no");
  rate_ = rate;
  paused_ = false;
}

void BRNQTVideoView::seekToTime(double seconds) {
  if (!handle_ || !std::isfinite(seconds)) return;
  // Exact seeks are only defined playing forward.
  setDirection(false);
  if (!paused_ && rate_ < 0.0) rate_ = 1.0;
  seekTarget_ = std::max(seconds, 0.0);
  seekRetries_ = 0;
  sendSeek();
}

void BRNQTVideoView::sendSeek() {
  mpv_handle* handle = handle_.get();
  if (seekLeadIn_ != leadInSent_) {
    mpv_set_property_async(handle, 0, "hr-seek-demuxer-offset", MPV_FORMAT_DOUBLE, &seekLeadIn_);
    leadInSent_ = seekLeadIn_;
  }
  const QByteArray target = QByteArray::number(seekTarget_, 'f', 9);
  // Frames presented before the seek are not the one it goes to.
  paintedSinceSettled_ = false;
  landedTime_ = NAN;
  ++seekSerial_;
  const char* command[] = {"seek", target.constData(), "absolute+exact", nullptr};
  if (mpv_command_async(handle, kSeekReply, command) >= 0) {
    ++seeksUnanswered_;
  } else {
    seekTarget_ = NAN;
  }
}

QString BRNQTVideoView::propertyString(const char* name) const {
  if (!handle_) return {};
  char* value = mpv_get_property_string(handle_.get(), name);
  if (value == nullptr) return {};
  QString text = QString::fromUtf8(value);
  mpv_free(value);
  return text;
}

QVariantList BRNQTVideoView::trackList() const {
  if (!handle_) return {};
  mpv_node node;
  if (mpv_get_property(handle_.get(), "track-list", MPV_FORMAT_NODE, &node) < 0) return {};
  QVariantList list = nodeToVariant(node).toList();
  mpv_free_node_contents(&node);
  return list;
}
