#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "base/DetachedThreads.h"
#include "library/MovieGroup.h"
#include "offload/CardOffload.h"

class GroupLibrary;

// Copies groups' cards with the verified offload, each on a thread of its
// own, one copy per group at a time. The outcome is kept in the group's
// record (OffloadRecord) and saved with the library before the caller hears
// of it, so it outlives the run.
class OffloadService {
 public:
  struct Handlers {
    // The handlers run queued on this object's thread, on the copying thread
    // when null. It must outlive the copy (stop() waits for every copy).
    QObject* context = nullptr;
    // The latest progress: a copy faster than its reader skips states.
    std::function<void(const CardOffload::Progress&)> progress;
    // Once, after the group's record is saved.
    std::function<void(const CardOffload::Result&)> finished;
  };
  // Seam for tests: sees each copy before it runs (to set its seams) with
  // the flag that cancels it.
  using Prepare = std::function<void(CardOffload& offload, const std::atomic_bool& cancelled)>;

  explicit OffloadService(GroupLibrary& library);
  ~OffloadService();
  OffloadService(const OffloadService&) = delete;
  OffloadService& operator=(const OffloadService&) = delete;

  // The options a copy of the group's card into `destinations` runs with,
  // or the reason it is refused (nothing is written then).
  static std::optional<QString> optionsForGroup(const MovieGroupPtr& group, const QStringList& destinations,
                                                CardOffload::Options& options);
  // The options that read back the copies kept in the group's record
  // (verify only), or the reason there are none to read.
  static std::optional<QString> verifyOptionsForGroup(const MovieGroupPtr& group, CardOffload::Options& options);
  // Starts the copy; the reason when it is refused or the group is copying.
  std::optional<QString> start(const MovieGroupPtr& group, const QStringList& destinations, Handlers handlers);
  // Starts reading back the group's copies against its card, which renews
  // the record; the reason when there are none or the group is copying.
  std::optional<QString> startVerify(const MovieGroupPtr& group, Handlers handlers);
  bool isCopying(const MovieGroupPtr& group) const;
  // The copy stops between blocks; finished files stay verified.
  void cancel(const MovieGroupPtr& group);
  // Cancels every copy and waits until each has saved its outcome, calling
  // `pump` meanwhile. Idempotent; later starts are refused.
  void stop(const std::function<void()>& pump);
  int activeThreads() const { return threads_.active(); }
  void setPrepare(Prepare prepare);

 private:
  struct Job;
  std::optional<QString> startWith(const MovieGroupPtr& group, const CardOffload::Options& options, Handlers handlers);
  void run(const MovieGroupPtr& group, const std::shared_ptr<Job>& job, CardOffload::Options options);

  GroupLibrary& library_;
  mutable std::mutex mutex_;  // guards jobs_, prepare_, stopping_
  std::map<const MovieGroup*, std::shared_ptr<Job>> jobs_;
  Prepare prepare_;
  bool stopping_ = false;
  DetachedThreads threads_;
};
