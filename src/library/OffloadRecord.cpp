#include "library/OffloadRecord.h"

namespace {

const QString kFinished = QStringLiteral("finished");
const QString kDestinations = QStringLiteral("destinations");
const QString kVerified = QStringLiteral("verifiedDestinations");
const QString kProblems = QStringLiteral("problems");
const QString kSafe = QStringLiteral("safeToFormat");
const QString kCancelled = QStringLiteral("cancelled");

}  // namespace

OffloadRecord OffloadRecord::fromResult(const CardOffload::Result& result, const QDateTime& finished) {
  OffloadRecord record;
  record.finished = finished.toUTC();
  for (const CardOffload::DestinationResult& destination : result.destinations) {
    record.destinations.append(destination.folder);
    if (!destination.stopped && destination.filesVerified == result.filesInSource &&
        destination.linksVerified == result.linksInSource)
      ++record.verifiedDestinations;
  }
  record.problems = int(result.problems.size());
  record.safeToFormat = result.safeToFormat;
  record.cancelled = result.cancelled;
  return record;
}

std::optional<OffloadRecord> OffloadRecord::fromMap(const QVariantMap& map) {
  if (!map.contains(kFinished) || !map.contains(kSafe)) return std::nullopt;
  OffloadRecord record;
  record.finished = QDateTime::fromString(map.value(kFinished).toString(), Qt::ISODate);
  record.destinations = map.value(kDestinations).toStringList();
  record.verifiedDestinations = map.value(kVerified).toInt();
  record.problems = map.value(kProblems).toInt();
  record.safeToFormat = map.value(kSafe).toBool();
  record.cancelled = map.value(kCancelled).toBool();
  return record;
}

QVariantMap OffloadRecord::toMap() const {
  return {{kFinished, finished.toUTC().toString(Qt::ISODate)},
          {kDestinations, destinations},
          {kVerified, verifiedDestinations},
          {kProblems, problems},
          {kSafe, safeToFormat},
          {kCancelled, cancelled}};
}

QString OffloadRecord::stateText() const {
  if (safeToFormat)
    return verifiedDestinations == 1 ? QStringLiteral("verified in 1 destination")
                                     : QStringLiteral("verified in %1 destinations").arg(verifiedDestinations);
  return cancelled ? QStringLiteral("copy cancelled") : QStringLiteral("copy failed");
}
