#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

#include "offload/CardOffload.h"

// What a group's record keeps of the last copy of its card: when it ended,
// where the copies are, in how many of them every file is verified and
// whether the card may be formatted. Stored as a dictionary of plain values
// inside the group's record.
struct OffloadRecord {
  QDateTime finished;       // UTC
  QStringList destinations;  // the copy folders, DEST/NAME
  int verifiedDestinations = 0;
  int problems = 0;
  bool safeToFormat = false;
  bool cancelled = false;

  static OffloadRecord fromResult(const CardOffload::Result& result, const QDateTime& finished);
  // None for an empty or unreadable dictionary (a group never copied).
  static std::optional<OffloadRecord> fromMap(const QVariantMap& map);
  QVariantMap toMap() const;
  // "verified in 2 destinations", "copy cancelled", "copy failed".
  QString stateText() const;
};
