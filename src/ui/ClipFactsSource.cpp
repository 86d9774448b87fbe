#include "ui/ClipFactsSource.h"

#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

#include <thread>

struct ClipFactsSource::State {
  QMutex mutex;
  QList<QString> queue;
  QSet<QString> pending;  // queued or being gathered
  Gatherer gatherer = &ClipFacts::gather;
  int running = 0;
  int workers = 2;
  bool stopped = false;
  ClipFactsSource* receiver = nullptr;
};

ClipFactsSource::ClipFactsSource(Starter starter, int workers, QObject* parent)
    : QObject(parent), state_(std::make_shared<State>()), starter_(std::move(starter)) {
  state_->workers = std::max(1, workers);
  state_->receiver = this;
  if (!starter_) starter_ = [](std::function<void()> body) { std::thread(std::move(body)).detach(); };
}

ClipFactsSource::~ClipFactsSource() { stop(); }

void ClipFactsSource::stop() {
  QMutexLocker locker(&state_->mutex);
  state_->stopped = true;
  state_->queue.clear();
  state_->receiver = nullptr;
}

void ClipFactsSource::setGatherer(Gatherer gatherer) {
  QMutexLocker locker(&state_->mutex);
  state_->gatherer = gatherer ? std::move(gatherer) : Gatherer(&ClipFacts::gather);
}

std::optional<ClipFacts> ClipFactsSource::facts(const QString& path) {
  if (const ClipFacts* known = cache_.object(path)) return *known;
  request(path);
  return std::nullopt;
}

void ClipFactsSource::request(const QString& path) {
  if (path.isEmpty() || cache_.contains(path)) return;
  std::shared_ptr<State> state = state_;
  QMutexLocker locker(&state->mutex);
  if (state->stopped) return;
  if (state->pending.contains(path)) {
    // Still waiting: move it to the front.
    if (state->queue.removeOne(path)) state->queue.prepend(path);
    return;
  }
  state->pending.insert(path);
  state->queue.prepend(path);
  if (state->running >= state->workers) return;
  ++state->running;
  starter_([state] {
    for (;;) {
      QString path;
      Gatherer gatherer;
      {
        QMutexLocker lock(&state->mutex);
        if (state->stopped || state->queue.isEmpty()) {
          --state->running;
          return;
        }
        path = state->queue.takeFirst();
        gatherer = state->gatherer;
      }
      ClipFacts facts = gatherer(path);
      facts.path = path;
      QMutexLocker lock(&state->mutex);
      if (ClipFactsSource* receiver = state->receiver)
        QMetaObject::invokeMethod(receiver, [receiver, facts] { receiver->deliver(facts); }, Qt::QueuedConnection);
    }
  });
}

void ClipFactsSource::deliver(const ClipFacts& facts) {
  {
    QMutexLocker locker(&state_->mutex);
    state_->pending.remove(facts.path);
  }
  cache_.insert(facts.path, new ClipFacts(facts));
  Q_EMIT factsReady(facts.path);
}
