#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <optional>
#include <type_traits>
#include <utility>

// "On the main thread, waiting": runs the call directly when already on the
// main thread (or when no application object exists), otherwise queues it to
// the main thread's event loop and blocks until it has run.
class MainThread {
 public:
  static bool isMainThread();

  template <typename F>
  static auto runAndWait(F&& call) -> std::invoke_result_t<F> {
    using R = std::invoke_result_t<F>;
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() == app->thread()) {
      return call();
    }
    if constexpr (std::is_void_v<R>) {
      QMetaObject::invokeMethod(app, [&call] { call(); }, Qt::BlockingQueuedConnection);
    } else {
      std::optional<R> result;
      QMetaObject::invokeMethod(app, [&call, &result] { result.emplace(call()); },
                                Qt::BlockingQueuedConnection);
      return std::move(*result);
    }
  }
};
