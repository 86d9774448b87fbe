#include "app/DetachedThreads.h"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

#include "base/Diagnostics.h"
#include "base/MainThread.h"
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

void parallelFor(int count, int workers, const std::function<void(int index)>& body,
                 const std::function<bool()>& cancelled) {
  if (count <= 0) return;
  workers = std::max(1, std::min(workers, count));
  std::atomic<int> next{0};
  std::mutex mutex;
  std::condition_variable finished;
  std::atomic<int> running{workers};
  auto work = [&] {
    ThreadPriority::lowerCurrentThread();
    for (int i = next++; i < count && !(cancelled && cancelled()); i = next++) body(i);
    std::lock_guard<std::mutex> lock(mutex);
    --running;
    finished.notify_all();
  };
  std::vector<std::thread> pool;
  pool.reserve(workers);
  for (int w = 0; w < workers; ++w) pool.emplace_back(work);
  const bool serveMainThread = MainThread::isMainThread() && QCoreApplication::instance() != nullptr;
  {
    std::unique_lock<std::mutex> lock(mutex);
    while (running > 0) {
      finished.wait_until(lock, std::chrono::system_clock::now() + std::chrono::milliseconds(serveMainThread ? 5 : 100));
      if (serveMainThread && running > 0) {
        lock.unlock();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        lock.lock();
      }
    }
  }
  for (std::thread& t : pool) t.join();
}
