#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

// A sleep that ends early when the owner stops: background loops wait on it
// between passes so that quitting never waits out a whole cycle.
class WakeableWait {
 public:
  WakeableWait() = default;
  WakeableWait(const WakeableWait&) = delete;
  WakeableWait& operator=(const WakeableWait&) = delete;

  // Waits up to `milliseconds`; true when stop() was called before or during
  // the wait (the caller then ends its loop).
  bool waitFor(int milliseconds);
  void stop();
  bool isStopped() const;
  // Lets waiters run again after a stop (tests reuse one owner).
  void reset();

 private:
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::atomic<bool> stopped_{false};  // written under mutex_, read anywhere
};
