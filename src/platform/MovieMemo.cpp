#include "platform/MovieMemo.h"

#include "platform/QTMovie.h"

namespace {

thread_local MovieMemo* innermost = nullptr;

}  // namespace

MovieMemo::MovieMemo() : previous_(innermost) { innermost = this; }

MovieMemo::~MovieMemo() { innermost = previous_; }

std::shared_ptr<const QTMovie> MovieMemo::open(const QString& path) {
  if (innermost == nullptr) return std::make_shared<const QTMovie>(path);
  std::shared_ptr<const QTMovie>& movie = innermost->movies_[path];
  if (!movie) movie = std::make_shared<const QTMovie>(path);
  return movie;
}
