#include "base/WakeableWait.h"

// The deadline is on the system clock: libstdc++ waits for it with
// pthread_cond_timedwait, which ThreadSanitizer understands (its steady-clock
// wait is invisible to it and makes every guarded field look racy). A clock
// step only lengthens or shortens one wait; stop() still ends it at once.
bool WakeableWait::waitFor(int milliseconds) {
  const auto deadline = std::chrono::system_clock::now() + std::chrono::milliseconds(milliseconds < 0 ? 0 : milliseconds);
  std::unique_lock<std::mutex> lock(mutex_);
  wake_.wait_until(lock, deadline, [this] { return stopped_.load(); });
  return stopped_.load();
}

void WakeableWait::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_.store(true);
  }
  wake_.notify_all();
}

bool WakeableWait::isStopped() const { return stopped_.load(); }

void WakeableWait::reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  stopped_.store(false);
}
