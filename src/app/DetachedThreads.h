#pragma once

#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

// The controller's "detached" threads: each body runs on its own thread and
// nobody joins it, but the owner counts them so that quitting can wait until
// every body has returned (after telling them to stop) before the objects
// they use go away. A body's exception is logged with "%@" and ends it.
class DetachedThreads {
 public:
  DetachedThreads();
  DetachedThreads(const DetachedThreads&) = delete;
  DetachedThreads& operator=(const DetachedThreads&) = delete;

  void start(std::function<void()> body);
  int active() const;
  // Waits until no body runs, calling `pump` about every 10 ms meanwhile (the
  // main thread keeps serving the calls the bodies wait for).
  void waitUntilIdle(const std::function<void()>& pump);

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable idle;
    std::atomic<int> active{0};  // changed under mutex, read anywhere
  };
  std::shared_ptr<State> state_;
};

// Runs body(i) for i in [0, count) on up to `workers` threads and returns
// when all are done. On the main thread the wait keeps serving the calls the
// workers send to it (probes and icons run there), so it never deadlocks.
void parallelFor(int count, int workers, const std::function<void(int index)>& body,
                 const std::function<bool()>& cancelled = {});
