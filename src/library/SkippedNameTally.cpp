#include "library/SkippedNameTally.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "util/TreeWalker.h"

namespace {

std::mutex& registryLock() {
  static std::mutex lock;
  return lock;
}

std::vector<SkippedNameTally*>& activeTallies() {
  static std::vector<SkippedNameTally*> tallies;
  return tallies;
}

// The walker has one observer for the process: it is set once, keeps any
// observer set before it, and hands each report to the tallies alive.
void listenToWalks() {
  static std::once_flag once;
  std::call_once(once, [] {
    auto previous = std::make_shared<TreeWalker::SkipObserver>();
    *previous = TreeWalker::setSkipObserver([previous](const QString& folder, int count, TreeWalker::SkipReason reason) {
      {
        const std::lock_guard<std::mutex> hold(registryLock());
        for (SkippedNameTally* tally : activeTallies()) tally->noteFolder(folder, count, static_cast<int>(reason));
      }
      if (*previous) (*previous)(folder, count, reason);
    });
  });
}

}  // namespace

SkippedNameTally::SkippedNameTally(const QString& root) : root_(root) {
  listenToWalks();
  const std::lock_guard<std::mutex> hold(registryLock());
  activeTallies().push_back(this);
}

SkippedNameTally::~SkippedNameTally() {
  const std::lock_guard<std::mutex> hold(registryLock());
  auto& tallies = activeTallies();
  tallies.erase(std::remove(tallies.begin(), tallies.end(), this), tallies.end());
}

void SkippedNameTally::noteFolder(const QString& folder, int count, int reason) {
  // Called under the registry's lock.
  const bool below = folder == root_ || folder.startsWith(root_.endsWith(QLatin1Char('/')) ? root_ : root_ + QLatin1Char('/'));
  if (!below) return;
  int& known = folders_[{folder, reason}];
  known = std::max(known, count);
}

int SkippedNameTally::count() const {
  const std::lock_guard<std::mutex> hold(registryLock());
  int total = 0;
  for (const auto& folder : folders_) total += folder.second;
  return total;
}
