#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <mutex>
#include <optional>

#include "base/DetachedThreads.h"
#include "formats/CardCheckReport.h"
#include "library/MovieGroup.h"

// The card check of each group's root path (CardCheck), run on a thread of
// its own after the group's clips are known and again when they change. The
// reports are kept for the run only: a check is cheap and the card may have
// changed between runs.
class CardCheckService {
 public:
  // finished(group) runs queued on context's thread after a check ends;
  // context must outlive the service's threads (stop() waits for them).
  CardCheckService(QObject* context, std::function<void(const MovieGroupPtr&)> finished);
  ~CardCheckService();
  CardCheckService(const CardCheckService&) = delete;
  CardCheckService& operator=(const CardCheckService&) = delete;

  // Starts the group's check unless one runs or the kept one is of the
  // group's current clips.
  void checkGroup(const MovieGroupPtr& group);
  // The reports of the group's last check; none before its first ends.
  std::optional<QList<CardCheckReport>> reports(const MovieGroupPtr& group) const;
  // For the group's cell: "checking card", then the summary ("14 clips, all
  // present", "2 problems"); empty before a check was asked for.
  QString stateText(const MovieGroupPtr& group) const;
  // The findings that mark this clip file; empty for a clip without problems.
  QList<CardFinding> findingsForClip(const MovieGroupPtr& group, const QString& clipPath) const;
  // Waits for the running checks, calling pump meanwhile; later asks are ignored.
  void stop(const std::function<void()>& pump);

 private:
  struct Entry {
    // The group the entry is of: a removed group's address may be reused.
    std::weak_ptr<MovieGroup> owner;
    bool running = false;
    bool again = false;  // the clips changed while it ran
    uint64_t version = 0;
    std::optional<QList<CardCheckReport>> reports;
  };
  void run(const MovieGroupPtr& group);
  // The group's entry, none when there is none of this very group (mutex_ held).
  const Entry* entryOf(const MovieGroupPtr& group) const;

  QObject* context_;
  std::function<void(const MovieGroupPtr&)> finished_;
  mutable std::mutex mutex_;  // guards entries_, stopping_
  std::map<const MovieGroup*, Entry> entries_;
  bool stopping_ = false;
  DetachedThreads threads_;
};
