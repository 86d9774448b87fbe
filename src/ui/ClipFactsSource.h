#pragma once

#include <QCache>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "ui/ClipFacts.h"

// Gathers clip facts on background threads and keeps them per clip path.
// Recognisers may ask the main thread for a movie probe and wait, so the
// workers are started through the owner's thread starter, whose shut-down
// keeps serving the main thread until they have ended.
class ClipFactsSource : public QObject {
  Q_OBJECT

 public:
  using Starter = std::function<void(std::function<void()> body)>;
  using Gatherer = std::function<ClipFacts(const QString& path)>;

  // Without a starter, workers are plain detached threads.
  explicit ClipFactsSource(Starter starter = {}, int workers = 2, QObject* parent = nullptr);
  ~ClipFactsSource() override;

  // The facts when known; otherwise none, and they are asked for.
  std::optional<ClipFacts> facts(const QString& path);
  // Asks for the facts ahead of those already waiting.
  void request(const QString& path);
  // Takes no more work; running workers end after their current clip.
  void stop();
  void setGatherer(Gatherer gatherer);

 Q_SIGNALS:
  void factsReady(const QString& path);

 private:
  struct State;
  void deliver(const ClipFacts& facts);

  std::shared_ptr<State> state_;
  Starter starter_;
  QCache<QString, ClipFacts> cache_{20000};  // main thread only
};
