#pragma once

#include <QCache>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>

// The decoded posters of the clip views. Poster files are decoded on worker
// threads only when a view asks for them (rows being drawn, or the rows
// around them), scaled to at most 256x144 and kept under a memory bound;
// the main thread never reads an image file here.
class PosterCache : public QObject {
  Q_OBJECT

 public:
  using Decoder = std::function<QImage(const QString& path)>;
  static constexpr QSize kPosterSize{256, 144};
  static constexpr qint64 kDefaultBytes = 64LL * 1024 * 1024;

  explicit PosterCache(qint64 maxBytes = kDefaultBytes, int threads = 2, QObject* parent = nullptr);
  ~PosterCache() override;

  // The poster when it is decoded; otherwise a null image, and its decoding
  // is queued ahead of the others.
  QImage poster(const QString& path);
  bool contains(const QString& path) const { return cache_.contains(path); }
  // Queues these posters (in order) in place of those still waiting.
  void prefetch(const QStringList& paths);
  // Forgets every decoded and waiting poster.
  void clear();

  // Seam for tests: what turns a path into a poster (decodePoster by default).
  void setDecoder(Decoder decoder);
  qint64 cachedBytes() const { return qint64(cache_.totalCost()) * 1024; }
  qint64 maxBytes() const { return qint64(cache_.maxCost()) * 1024; }
  int cachedCount() const { return int(cache_.count()); }
  // Waits until no poster is waiting or being decoded (tests, benchmarks).
  void waitForIdle();

  // Reads a poster file and scales it to fit 256x144 in a format that draws
  // without conversion.
  static QImage decodePoster(const QString& path);

 Q_SIGNALS:
  void posterReady(const QString& path);

 private:
  struct State;
  void schedule();
  void deliver(const QString& path, const QImage& image, quint64 generation);

  std::shared_ptr<State> state_;
  QThreadPool pool_;
  QCache<QString, QImage> cache_;  // cost in KiB; main thread only
  QSet<QString> failed_;           // files that gave no image; main thread only
};
