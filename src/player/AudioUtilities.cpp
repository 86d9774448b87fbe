/*
 * Reads and sets the volume and mute state of the PulseAudio default sink. Each request opens its
 * own PulseSession, looks up the default sink by name, acts on its index and closes the connection
 * again. PulseAudio answers on the session's loop thread, where callbacks fill the session's
 * fields and call done(), which wakes the asking thread. These requests block, so the background
 * forms queue them on one worker thread, and a volume that was read goes back through the
 * application's event loop.
 */
#include "player/AudioUtilities.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QString>

#include <pulse/pulseaudio.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "base/Diagnostics.h"

namespace {

// One request's connection: a threaded main loop and a context, taken down
// when the request ends. Callbacks run on the loop's thread and hand their
// result over under `mutex`; the asking thread waits at most kTimeoutMs.
class PulseSession {
 public:
  // A failure at any step returns early with ready_ false; run() then refuses work and the
  // destructor releases just what was made.
  PulseSession() {
    loop_ = pa_threaded_mainloop_new();
    if (loop_ == nullptr) return;
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Fenlo");
    if (context_ == nullptr) return;
    // Set before connecting, so that no state change is missed. The context can be used without
    // the loop's lock up to here because the loop's thread is not yet running.
    pa_context_set_state_callback(context_, &PulseSession::stateChanged, this);
    // With no server this fails at once.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return;
    if (pa_threaded_mainloop_start(loop_) < 0) return;
    started_ = true;
    std::unique_lock lock(mutex_);
    // The wait ends on ready or on a failed state, so a refused connection does not use up the
    // whole timeout. The predicate is tested before sleeping, which covers a state that changed
    // before the wait began.
    const bool settled = cv_.wait_for(lock, std::chrono::milliseconds(AudioUtilities::kTimeoutMs),
                                      [this] { return state_ == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state_); });
    ready_ = settled && state_ == PA_CONTEXT_READY;
    if (!settled) Diagnostics::log(QStringLiteral("The sound server did not answer in time"));
  }

  ~PulseSession() {
    // The loop's thread must be stopped first: after that the context can be taken down without
    // the lock, and no callback can run there against a dying session. The loop goes last because
    // the context uses its API.
    if (started_) pa_threaded_mainloop_stop(loop_);
    if (context_ != nullptr) {
      pa_context_disconnect(context_);
      pa_context_unref(context_);
    }
    if (loop_ != nullptr) pa_threaded_mainloop_free(loop_);
  }
  PulseSession(const PulseSession&) = delete;
  PulseSession& operator=(const PulseSession&) = delete;

  bool ready() const { return ready_; }

  // Starts an operation under the loop's lock and waits until its callback
  // called done() or the time is up (then the operation is cancelled).
  bool run(const std::function<pa_operation*(pa_context*)>& start) {
    if (!ready_) return false;
    {
      std::lock_guard lock(mutex_);
      // Cleared before the operation starts; a later reset could wipe out an answer that had
      // already come.
      done_ = false;
    }
    pa_threaded_mainloop_lock(loop_);
    pa_operation* operation = start(context_);
    pa_threaded_mainloop_unlock(loop_);
    if (operation == nullptr) return false;
    bool finished;
    {
      std::unique_lock lock(mutex_);
      // Waits without the loop's lock, which the loop's thread needs in order to deliver the
      // callback. Callbacks take mutex_ while holding that lock, so run() never asks for the
      // loop's lock with mutex_ held, or the two threads could deadlock.
      finished = cv_.wait_for(lock, std::chrono::milliseconds(AudioUtilities::kTimeoutMs), [this] { return done_; });
    }
    pa_threaded_mainloop_lock(loop_);
    // A cancelled operation no longer calls back, so its pointer to the session cannot be used
    // after the session is gone. The lock keeps the loop's thread from dispatching it meanwhile.
    if (!finished) pa_operation_cancel(operation);
    pa_operation_unref(operation);
    pa_threaded_mainloop_unlock(loop_);
    if (!finished) Diagnostics::log(QStringLiteral("The sound server did not answer in time"));
    return finished;
  }

  // Callbacks write their results before calling this. The mutex makes those writes visible to the
  // thread that wakes in run(), so the fields can be read there without a lock.
  void done() {
    std::lock_guard lock(mutex_);
    done_ = true;
    cv_.notify_all();
  }

  // Results filled by the callbacks.
  std::optional<QByteArray> defaultSinkName;
  bool sinkFound = false;
  uint32_t sinkIndex = 0;
  pa_cvolume sinkVolume{};
  bool sinkMuted = false;
  bool success = false;

 private:
  static void stateChanged(pa_context* context, void* data) {
    auto* self = static_cast<PulseSession*>(data);
    std::lock_guard lock(self->mutex_);
    self->state_ = pa_context_get_state(context);
    self->cv_.notify_all();
  }

  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  bool started_ = false;
  bool ready_ = false;
  std::mutex mutex_;
  std::condition_variable cv_;
  // PA_CONTEXT_IS_GOOD does not count the unconnected state as good, so the constructor's wait
  // relies on the connect call having moved it on.
  pa_context_state_t state_ = PA_CONTEXT_UNCONNECTED;
  bool done_ = false;
};

// On failure info is null and defaultSinkName stays unset. done() is called either way, so the
// asker does not sit out the timeout.
void serverInfo(pa_context*, const pa_server_info* info, void* data) {
  auto* session = static_cast<PulseSession*>(data);
  if (info != nullptr && info->default_sink_name != nullptr && *info->default_sink_name != '\0')
    session->defaultSinkName = QByteArray(info->default_sink_name);
  session->done();
}

// Called once for the sink with eol 0, then once more with a positive eol; an error gives a
// negative one. Only the closing call reports done(), so an unknown sink ends with sinkFound still
// false.
void sinkInfo(pa_context*, const pa_sink_info* info, int eol, void* data) {
  auto* session = static_cast<PulseSession*>(data);
  if (eol != 0 || info == nullptr) {
    session->done();
    return;
  }
  session->sinkFound = true;
  session->sinkIndex = info->index;
  session->sinkVolume = info->volume;
  session->sinkMuted = info->mute != 0;
}

void succeeded(pa_context*, int success, void* data) {
  auto* session = static_cast<PulseSession*>(data);
  session->success = success != 0;
  session->done();
}

// The default sink of a ready session, read into its fields.
bool readDefaultSink(PulseSession& session) {
  if (!session.run([&](pa_context* c) { return pa_context_get_server_info(c, serverInfo, &session); }) ||
      !session.defaultSinkName) {
    return false;
  }
  // The name is a copy that outlives both the first reply and the second request.
  const QByteArray name = *session.defaultSinkName;
  return session.run([&](pa_context* c) {
    return pa_context_get_sink_info_by_name(c, name.constData(), sinkInfo, &session);
  }) && session.sinkFound;
}

QString hex(uint32_t device) { return QStringLiteral("0x%1").arg(device, 0, 16); }

std::optional<uint32_t> defaultDevice(PulseSession& session) {
  if (!readDefaultSink(session)) {
    Diagnostics::log(QStringLiteral("Cannot find default output device!"));
    return std::nullopt;
  }
  return session.sinkIndex;
}

// The worker of the background forms: one thread, started on first use and
// never joined (at exit it may still be waiting on a stuck server).
class SoundRequests {
 public:
  static SoundRequests& shared() {
    // Allocated and never deleted, because the detached thread may still use the queue while
    // static objects are being destroyed.
    static SoundRequests* requests = new SoundRequests;
    return *requests;
  }

  void add(std::function<void()> job, bool setsVolume) {
    std::lock_guard lock(mutex_);
    if (setsVolume) {
      // Only the newest volume matters, as when a slider is dragged: with 0.3, a read and 0.5
      // waiting, adding 0.7 leaves the read and then 0.7. A job already running has left the queue
      // and finishes.
      std::erase_if(jobs_, [](const Job& waiting) { return waiting.setsVolume; });
    }
    jobs_.push_back({std::move(job), setsVolume});
    cv_.notify_one();
  }

 private:
  struct Job {
    std::function<void()> run;
    bool setsVolume;
  };

  // The thread starts in the constructor's body, when the mutex, condition and queue already
  // exist.
  SoundRequests() { std::thread([this] { work(); }).detach(); }

  [[noreturn]] void work() {
    for (;;) {
      Job job;
      {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [this] { return !jobs_.empty(); });
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      // Runs outside the lock, so add() does not have to wait while a job is held up by the
      // server.
      job.run();
    }
  }

  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Job> jobs_;
};

}  // namespace

// shown runs later on the application object's thread, and not at all if there is no application
// object. A failed read arrives as 0.0, like silence.
void AudioUtilities::volumeInBackground(std::function<void(float)> shown) {
  SoundRequests::shared().add(
      [shown = std::move(shown)] {
        const float value = volume();
        if (QCoreApplication* app = QCoreApplication::instance())
          QMetaObject::invokeMethod(app, [shown, value] { shown(value); }, Qt::QueuedConnection);
      },
      false);
}

void AudioUtilities::setVolumeInBackground(float value) {
  SoundRequests::shared().add([value] { setVolume(value); }, true);
}

std::optional<uint32_t> AudioUtilities::defaultOutputDeviceID() {
  PulseSession session;
  return defaultDevice(session);
}

float AudioUtilities::volume() {
  PulseSession session;
  const std::optional<uint32_t> device = defaultDevice(session);
  if (!device) {
    Diagnostics::log(QStringLiteral("Unknown device"));
    return 0.0f;
  }
  if (session.sinkVolume.channels == 0 || !pa_cvolume_valid(&session.sinkVolume)) {
    Diagnostics::log(QStringLiteral("No volume returned for device %1").arg(hex(*device)));
    return 0.0f;
  }
  // Averages the channels: 65536 and 32768 give 49152, which is 0.75 of the normal volume 65536.
  const double value = double(pa_cvolume_avg(&session.sinkVolume)) / double(PA_VOLUME_NORM);
  // A sink boosted past its normal volume is shown full, not as silence.
  return static_cast<float>(std::clamp(value, 0.0, 1.0));
}

// Also false when the default sink cannot be read.
bool AudioUtilities::isMuted() {
  PulseSession session;
  return readDefaultSink(session) && session.sinkMuted;
}

// Blocks the caller for as many as five waits: the connection, the server's info, the sink, the
// volume and the unmute.
void AudioUtilities::setVolume(float volume) {
  // Written as a negated range test so that NaN, which fails both comparisons, is refused as well.
  if (!(volume >= 0.0f && volume <= 1.0f)) {
    Diagnostics::log(QString::asprintf("Requested volume out of range (%.2f)", double(volume)));
    return;
  }
  const bool mute = volume < 0.001f;
  Diagnostics::log(mute ? QStringLiteral("Requested mute")
                        : QString::asprintf("Requested volume %.2f", double(volume)));
  PulseSession session;
  const std::optional<uint32_t> device = defaultDevice(session);
  if (!device) {
    Diagnostics::log(QStringLiteral("Unknown device"));
    return;
  }
  // Muting needs no channel volumes, so a sink without them can still be muted.
  if (!mute && (session.sinkVolume.channels == 0 || !pa_cvolume_valid(&session.sinkVolume))) {
    Diagnostics::log(QStringLiteral("Device %1 does not support volume control").arg(hex(*device)));
    return;
  }
  const uint32_t index = *device;
  auto setMute = [&](bool on) {
    // The field keeps the last operation's result, so it is cleared before each one; a timeout
    // would otherwise look like success.
    session.success = false;
    const bool answered = session.run(
        [&](pa_context* c) { return pa_context_set_sink_mute_by_index(c, index, on ? 1 : 0, succeeded, &session); });
    if (!answered || !session.success)
      Diagnostics::log(QStringLiteral("Unable to set volume for device %1").arg(hex(index)));
  };
  if (mute) {
    setMute(true);
    return;
  }
  pa_cvolume scaled = session.sinkVolume;
  // Sets the loudest channel to the wanted level and the others in proportion, which keeps the
  // balance: 65536 and 32768 at 0.5 become 32768 and 16384.
  pa_cvolume_scale(&scaled, static_cast<pa_volume_t>(std::lround(double(volume) * PA_VOLUME_NORM)));
  session.success = false;
  const bool answered =
      session.run([&](pa_context* c) { return pa_context_set_sink_volume_by_index(c, index, &scaled, succeeded, &session); });
  if (!answered || !session.success)
    Diagnostics::log(QStringLiteral("Unable to set volume for device %1").arg(hex(index)));
  // Unmutes after the level is set, so a muted sink does not come back at its old volume first. It
  // is tried even when setting the level failed.
  setMute(false);
}
