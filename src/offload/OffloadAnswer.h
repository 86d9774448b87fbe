#pragma once

#include <QString>
#include <QStringList>

#include "offload/CardOffload.h"

// The words of a card copy's outcome, one text for fenlo-offload and the
// window alike: each problem named by where it is, what the copy did beyond
// copying, and whether the card is safe to format.
class OffloadAnswer {
 public:
  // "DEST/NAME/PATH: message"; the card's own path for a problem of the card.
  static QString problemLine(const CardOffload::Problem& problem, const QString& card);
  static QStringList problemLines(const CardOffload::Result& result, const QString& card);

  // "safe to format: every file of CARD is verified in 2 destinations" (of
  // CARD only when a card is named); else "NOT safe to format: " and why:
  // "the copy was cancelled", "3 problems", "not every file is verified".
  static QString verdict(const CardOffload::Result& result, const QString& card = {});

  // "3 links made again as links, not followed"
  static QString linksNote(qint64 links);
  // "2 sparse files, their holes kept as holes"
  static QString sparseFilesNote(qint64 files);
  // "2 of 3 hard links kept as links (one copy of each file, verified once)"
  static QString hardLinksNote(qint64 kept, qint64 total);
  // "1 copy had changed since it was verified and was copied again"
  static QString copiedAgainNote(qint64 copies);
  // The notes of the whole run, for all destinations together (the least
  // number of hard links kept in any of them): none when there is nothing
  // to say.
  static QStringList notes(const CardOffload::Result& result);
};
