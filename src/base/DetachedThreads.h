#pragma once

#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

// "Detached" threads of the application's services: each body runs on its own thread and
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
