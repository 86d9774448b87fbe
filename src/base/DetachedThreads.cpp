#include "base/DetachedThreads.h"

#include <exception>
#include <thread>

#include "base/Diagnostics.h"
#include "base/ThreadPriority.h"

DetachedThreads::DetachedThreads() : state_(std::make_shared<State>()) {}

void DetachedThreads::start(std::function<void()> body) {
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    ++state_->active;
  }
  std::thread([state = state_, body = std::move(body)] {
    ThreadPriority::lowerCurrentThread();
    try {
      body();
    } catch (const std::exception& e) {
      Diagnostics::logException(e);
    } catch (...) {
      Diagnostics::log(QStringLiteral("unknown exception in a background thread"));
    }
    std::lock_guard<std::mutex> lock(state->mutex);
    --state->active;
    state->idle.notify_all();
  }).detach();
}

int DetachedThreads::active() const { return state_->active.load(); }

void DetachedThreads::waitUntilIdle(const std::function<void()>& pump) {
  std::unique_lock<std::mutex> lock(state_->mutex);
  while (state_->active > 0) {
    // System-clock deadlines: see WakeableWait.
    state_->idle.wait_until(lock, std::chrono::system_clock::now() + std::chrono::milliseconds(10));
    if (pump && state_->active > 0) {
      lock.unlock();
      pump();
      lock.lock();
    }
  }
}
