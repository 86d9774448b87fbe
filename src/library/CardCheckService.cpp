/*
 * Runs card checks for movie groups on worker threads and keeps the latest reports per group, with
 * one mutex guarding the entries and the stop flag. A request starts a worker unless one is
 * already running for that group or the stored reports match its movies version. The worker stores
 * its reports, repeats if asked to meanwhile, then queues the finished callback to the context
 * object.
 */
#include "library/CardCheckService.h"

#include <QPointer>

#include "formats/CardCheck.h"

CardCheckService::CardCheckService(QObject* context, std::function<void(const MovieGroupPtr&)> finished)
    : context_(context), finished_(std::move(finished)) {}

CardCheckService::~CardCheckService() {
  stop([] {});
}

void CardCheckService::checkGroup(const MovieGroupPtr& group) {
  if (!group || group->rootPath().isEmpty()) return;
  {
    std::lock_guard<std::mutex> locker(mutex_);
    if (stopping_) return;
    Entry& entry = entries_[group.get()];
    // Entries are keyed by raw address, which a new group can reuse once the old one is freed;
    // comparing owners keeps it from inheriting stale reports.
    if (entry.owner.lock() != group) {
      entry = Entry();
      entry.owner = group;
    }
    if (entry.running) {
      // With a check running for version 4, a request at version 5 makes the worker go round
      // again; one still at 4 adds nothing.
      entry.again = entry.version != group->moviesVersion();
      return;
    }
    if (entry.reports && entry.version == group->moviesVersion()) return;
    entry.running = true;
    entry.version = group->moviesVersion();
  }
  threads_.start([this, group] { run(group); });
}

void CardCheckService::run(const MovieGroupPtr& group) {
  for (;;) {
    // One worker per group: the checks of several groups run side by side.
    const QList<CardCheckReport> reports = CardCheck::checkPath(group->rootPath(), true, 0);
    bool again = false;
    {
      std::lock_guard<std::mutex> locker(mutex_);
      Entry& entry = entries_[group.get()];
      entry.reports = reports;
      again = entry.again && !stopping_;
      entry.again = false;
      entry.running = again;
      // Taken before the next pass, so a movie change during that pass still shows as a newer
      // version.
      if (again) entry.version = group->moviesVersion();
    }
    if (!again) break;
  }
  if (!context_ || !finished_) return;
  QPointer<QObject> context(context_);
  auto finished = finished_;
  QMetaObject::invokeMethod(
      context_, [context, finished, group] {
        if (context) finished(group);
      },
      Qt::QueuedConnection);
}

const CardCheckService::Entry* CardCheckService::entryOf(const MovieGroupPtr& group) const {
  const auto found = entries_.find(group.get());
  if (found == entries_.end() || found->second.owner.lock() != group) return nullptr;
  return &found->second;
}

std::optional<QList<CardCheckReport>> CardCheckService::reports(const MovieGroupPtr& group) const {
  std::lock_guard<std::mutex> locker(mutex_);
  const Entry* entry = entryOf(group);
  if (!entry) return std::nullopt;
  // Also none while the group's first check is unfinished.
  return entry->reports;
}

QString CardCheckService::stateText(const MovieGroupPtr& group) const {
  std::lock_guard<std::mutex> locker(mutex_);
  const Entry* entry = entryOf(group);
  if (!entry) return QString();
  if (!entry->reports) return QStringLiteral("checking card");
  return CardCheckReport::summary(*entry->reports);
}

QList<CardFinding> CardCheckService::findingsForClip(const MovieGroupPtr& group, const QString& clipPath) const {
  QList<CardFinding> out;
  const std::optional<QList<CardCheckReport>> all = reports(group);
  if (!all) return out;
  for (const CardCheckReport& report : *all) {
    for (const CardFinding& finding : report.findings) {
      if (finding.clipFile() == clipPath) out.append(finding);
    }
  }
  return out;
}

void CardCheckService::stop(const std::function<void()>& pump) {
  {
    std::lock_guard<std::mutex> locker(mutex_);
    stopping_ = true;
  }
  // Waits with mutex_ released, because workers need it to store their reports.
  threads_.waitUntilIdle(pump);
}
