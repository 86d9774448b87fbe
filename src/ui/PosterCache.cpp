/*
 * Keeps decoded posters for the main thread and has pool threads fill the gaps. A miss in poster,
 * or a call to prefetch, puts paths in a queue; schedule starts workers that take from its front,
 * and each result returns as a queued call to deliver, which stores it and emits posterReady. The
 * queue and its bookkeeping live in State under one mutex, while the cache and the failed set are
 * touched on the main thread alone and need no lock.
 */
#include "ui/PosterCache.h"

#include <QCoreApplication>
#include <QList>
#include <QMutex>
#include <QMutexLocker>

#include "util/ImageFiles.h"

// Held by shared_ptr and captured by the workers, so they need not reach into the PosterCache for
// it. The mutex guards the fields once workers run.
struct PosterCache::State {
  QMutex mutex;
  QList<QString> queue;   // waiting, most wanted first
  QSet<QString> waiting;  // the queue's members
  QSet<QString> inFlight;
  Decoder decoder = &PosterCache::decodePoster;
  int running = 0;
  int threads = 2;
  bool stopped = false;
  quint64 generation = 0;  // bumped by clear(): late results are dropped
  PosterCache* receiver = nullptr;
};

PosterCache::PosterCache(qint64 maxBytes, int threads, QObject* parent)
    : QObject(parent), state_(std::make_shared<State>()), cache_(int(std::max<qint64>(1, maxBytes / 1024))) {
  state_->threads = std::max(1, threads);
  state_->receiver = this;
  pool_.setMaxThreadCount(state_->threads);
}

PosterCache::~PosterCache() {
  {
    // With the receiver cleared under the lock, a worker still decoding posts nothing and then
    // leaves its loop; the wait below lasts until it has.
    QMutexLocker locker(&state_->mutex);
    state_->stopped = true;
    state_->queue.clear();
    state_->waiting.clear();
    state_->receiver = nullptr;
  }
  pool_.waitForDone();
}

QImage PosterCache::decodePoster(const QString& path) {
  QImage image = ImageFiles::read(path);
  if (image.isNull()) return {};
  // Smaller images keep their size; 1920x1080 becomes 256x144.
  if (image.width() > kPosterSize.width() || image.height() > kPosterSize.height())
    image = image.scaled(kPosterSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

void PosterCache::setDecoder(Decoder decoder) {
  QMutexLocker locker(&state_->mutex);
  state_->decoder = decoder ? std::move(decoder) : Decoder(&PosterCache::decodePoster);
}

QImage PosterCache::poster(const QString& path) {
  if (path.isEmpty() || failed_.contains(path)) return {};
  if (const QImage* image = cache_.object(path)) return *image;
  {
    QMutexLocker locker(&state_->mutex);
    if (state_->inFlight.contains(path)) return {};
    // Asking again moves a waiting path to the front, so the latest request is decoded next.
    if (state_->waiting.contains(path)) state_->queue.removeOne(path);
    state_->queue.prepend(path);
    state_->waiting.insert(path);
  }
  schedule();
  return {};
}

void PosterCache::prefetch(const QStringList& paths) {
  {
    QMutexLocker locker(&state_->mutex);
    // Decodes already under way are not affected and still deliver.
    state_->queue.clear();
    state_->waiting.clear();
    for (const QString& path : paths) {
      if (path.isEmpty() || cache_.contains(path) || failed_.contains(path) || state_->inFlight.contains(path) ||
          state_->waiting.contains(path))
        continue;
      state_->queue.append(path);
      state_->waiting.insert(path);
    }
  }
  schedule();
}

void PosterCache::clear() {
  {
    QMutexLocker locker(&state_->mutex);
    state_->queue.clear();
    state_->waiting.clear();
    ++state_->generation;
  }
  cache_.clear();
  failed_.clear();
}

void PosterCache::schedule() {
  std::shared_ptr<State> state = state_;
  QMutexLocker locker(&state->mutex);
  while (!state->stopped && state->running < state->threads && !state->queue.isEmpty()) {
    // Counted before the worker starts and under the lock, so the loop cannot start more than the
    // allowed number.
    ++state->running;
    pool_.start([state] {
      for (;;) {
        QString path;
        Decoder decoder;
        quint64 generation = 0;
        {
          QMutexLocker lock(&state->mutex);
          // Finding the queue empty and giving up the slot happen under one lock. Otherwise
          // schedule could count a worker that is about to leave, and a new path would be
          // stranded.
          if (state->stopped || state->queue.isEmpty()) {
            --state->running;
            return;
          }
          path = state->queue.takeFirst();
          state->waiting.remove(path);
          state->inFlight.insert(path);
          decoder = state->decoder;
          generation = state->generation;
        }
        const QImage image = decoder(path);
        // Held while posting, so the destructor cannot clear the receiver between the check and
        // the call.
        QMutexLocker lock(&state->mutex);
        if (state->receiver != nullptr) {
          PosterCache* receiver = state->receiver;
          QMetaObject::invokeMethod(
              receiver, [receiver, path, image, generation] { receiver->deliver(path, image, generation); },
              Qt::QueuedConnection);
        }
      }
    });
  }
}

void PosterCache::deliver(const QString& path, const QImage& image, quint64 generation) {
  {
    QMutexLocker locker(&state_->mutex);
    // Done for outdated results too; a path left in flight would never be queued again.
    state_->inFlight.remove(path);
    if (generation != state_->generation) return;
  }
  if (image.isNull()) {
    failed_.insert(path);
    return;
  }
  // The cache owns the copy. A 256x144 poster at 4 bytes a pixel costs 144 KiB.
  cache_.insert(path, new QImage(image), int(std::max<qsizetype>(1, image.sizeInBytes() / 1024)));
  Q_EMIT posterReady(path);
}

void PosterCache::waitForIdle() {
  for (;;) {
    pool_.waitForDone();
    // Runs the pending deliver calls, which are what empties inFlight. It precedes the lock
    // because deliver takes the same mutex.
    QCoreApplication::sendPostedEvents(this);
    QMutexLocker locker(&state_->mutex);
    if (state_->queue.isEmpty() && state_->inFlight.isEmpty() && state_->running == 0) return;
  }
}
