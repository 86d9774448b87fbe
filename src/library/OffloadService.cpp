#include "library/OffloadService.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>

#include "base/Diagnostics.h"
#include "library/GroupLibrary.h"
#include "library/OffloadRecord.h"

struct OffloadService::Job {
  std::atomic_bool cancelled{false};
  Handlers handlers;
  std::mutex mutex;
  std::optional<CardOffload::Progress> unread;  // posted and not yet taken
};

OffloadService::OffloadService(GroupLibrary& library) : library_(library) {}

OffloadService::~OffloadService() {
  stop([] {
    if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  });
}

std::optional<QString> OffloadService::optionsForGroup(const MovieGroupPtr& group, const QStringList& destinations,
                                                       CardOffload::Options& options) {
  if (!group) return QStringLiteral("no group");
  options = {};
  options.source = group->rootPath();
  options.destinations = destinations;
  return CardOffload::validate(options);
}

std::optional<QString> OffloadService::verifyOptionsForGroup(const MovieGroupPtr& group,
                                                             CardOffload::Options& options) {
  if (!group) return QStringLiteral("no group");
  const auto record = OffloadRecord::fromMap(group->offloadState());
  if (!record || record->destinations.isEmpty()) return QStringLiteral("this card has not been copied yet");
  // Every copy of one run has the same folder name inside its destination.
  options = {};
  options.source = group->rootPath();
  options.name = QFileInfo(record->destinations.first()).fileName();
  for (const QString& copy : record->destinations) {
    if (QFileInfo(copy).fileName() != options.name)
      return QStringLiteral("the copies in %1 do not share one name").arg(record->destinations.join(QStringLiteral(", ")));
    options.destinations.append(QFileInfo(copy).path());
  }
  options.verifyOnly = true;
  return CardOffload::validate(options);
}

std::optional<QString> OffloadService::start(const MovieGroupPtr& group, const QStringList& destinations,
                                             Handlers handlers) {
  CardOffload::Options options;
  if (const auto refused = optionsForGroup(group, destinations, options)) return refused;
  return startWith(group, options, std::move(handlers));
}

std::optional<QString> OffloadService::startVerify(const MovieGroupPtr& group, Handlers handlers) {
  CardOffload::Options options;
  if (const auto refused = verifyOptionsForGroup(group, options)) return refused;
  return startWith(group, options, std::move(handlers));
}

std::optional<QString> OffloadService::startWith(const MovieGroupPtr& group, const CardOffload::Options& options,
                                                 Handlers handlers) {
  auto job = std::make_shared<Job>();
  job->handlers = std::move(handlers);
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return QStringLiteral("the application is quitting");
    if (jobs_.count(group.get()) != 0) return QStringLiteral("%1 is being copied already").arg(group->groupTitle());
    jobs_[group.get()] = job;
  }
  threads_.start([this, group, job, options] { run(group, job, options); });
  return std::nullopt;
}

void OffloadService::run(const MovieGroupPtr& group, const std::shared_ptr<Job>& job, CardOffload::Options options) {
  // Brings a call to the handlers' thread, or makes it here without one.
  const bool queued = job->handlers.context != nullptr;
  auto deliver = [job, queued](std::function<void()> call) {
    if (!queued) {
      call();
      return;
    }
    QMetaObject::invokeMethod(job->handlers.context, std::move(call), Qt::QueuedConnection);
  };

  CardOffload offload(options);
  Prepare prepare;
  {
    std::lock_guard lock(mutex_);
    prepare = prepare_;
  }
  if (prepare) prepare(offload, job->cancelled);
  auto progress = [&](const CardOffload::Progress& state) {
    if (!job->handlers.progress) return;
    bool post = false;
    {
      std::lock_guard lock(job->mutex);
      post = !job->unread.has_value();
      job->unread = state;
    }
    if (!post) return;
    deliver([job] {
      std::optional<CardOffload::Progress> latest;
      {
        std::lock_guard lock(job->mutex);
        latest.swap(job->unread);
      }
      if (latest) job->handlers.progress(*latest);
    });
  };
  Diagnostics::log(QStringLiteral("%1 %2 %3 %4")
                       .arg(options.verifyOnly ? QStringLiteral("Verifying the copies of") : QStringLiteral("Copying"),
                            options.source, options.verifyOnly ? QStringLiteral("in") : QStringLiteral("to"),
                            options.destinations.join(QStringLiteral(", "))));
  const CardOffload::Result result = offload.run(progress, &job->cancelled);

  // The outcome is in the record before anyone hears of it; a group removed
  // meanwhile is not written back.
  group->setOffloadState(OffloadRecord::fromResult(result, QDateTime::currentDateTimeUtc()).toMap());
  if (library_.groupIsValid(group)) library_.saveGroupToDefaults(group);
  {
    std::lock_guard lock(mutex_);
    jobs_.erase(group.get());
  }
  if (job->handlers.finished) deliver([job, result] { job->handlers.finished(result); });
}

bool OffloadService::isCopying(const MovieGroupPtr& group) const {
  std::lock_guard lock(mutex_);
  return group && jobs_.count(group.get()) != 0;
}

void OffloadService::cancel(const MovieGroupPtr& group) {
  std::lock_guard lock(mutex_);
  const auto found = jobs_.find(group.get());
  if (found != jobs_.end()) found->second->cancelled.store(true);
}

void OffloadService::stop(const std::function<void()>& pump) {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    for (auto& [group, job] : jobs_) job->cancelled.store(true);
  }
  threads_.waitUntilIdle(pump);
}

void OffloadService::setPrepare(Prepare prepare) {
  std::lock_guard lock(mutex_);
  prepare_ = std::move(prepare);
}
