/*
 * Shares opened movies through a thread-local stack of memos, searched from the innermost
 * outwards. Memos and Uses must end in reverse order on their own thread.
 */
#include "platform/MovieMemo.h"

#include "platform/QTMovie.h"

namespace {

thread_local MovieMemo* innermost = nullptr;

}  // namespace

MovieMemo::MovieMemo() : previous_(innermost) { innermost = this; }

MovieMemo::~MovieMemo() { innermost = previous_; }

MovieMemo* MovieMemo::current() { return innermost; }

MovieMemo::Use::Use(MovieMemo* memo) : previous_(innermost) {
  // A null memo leaves the thread's current one in force.
  if (memo != nullptr) innermost = memo;
}

MovieMemo::Use::~Use() { innermost = previous_; }

std::shared_ptr<const QTMovie> MovieMemo::open(const QString& path) {
  if (innermost == nullptr) return std::make_shared<const QTMovie>(path);
  for (const MovieMemo* memo = innermost; memo != nullptr; memo = memo->previous_) {
    const auto found = memo->movies_.constFind(path);
    if (found != memo->movies_.constEnd()) return *found;
  }
  // A movie that did not open is kept too, so it is not tried again.
  return *innermost->movies_.insert(path, std::make_shared<const QTMovie>(path));
}
