/*
 * Builds the sentences about a finished run from its Result, which it leaves unchanged. verdict
 * rests on safeToFormat, already decided by the run, and looks at the cancelled flag and the
 * problems only to explain a refusal. notes gathers the destinations' figures and leaves the
 * wording to the single note methods, with plural choosing the word forms.
 */
#include "offload/OffloadAnswer.h"

#include <algorithm>

namespace {

// Only exactly 1 takes the singular, so 0 reads as a plural: "0 links".
QString plural(qint64 count, const char* one, const char* many) { return QString::fromLatin1(count == 1 ? one : many); }

}  // namespace

QString OffloadAnswer::problemLine(const CardOffload::Problem& problem, const QString& card) {
  QString where = problem.destination.isEmpty() ? card : problem.destination;
  if (!problem.path.isEmpty()) where += QLatin1Char('/') + problem.path;
  return QStringLiteral("%1: %2").arg(where, problem.message);
}

QStringList OffloadAnswer::problemLines(const CardOffload::Result& result, const QString& card) {
  QStringList lines;
  for (const CardOffload::Problem& problem : result.problems) lines.append(problemLine(problem, card));
  return lines;
}

QString OffloadAnswer::verdict(const CardOffload::Result& result, const QString& card) {
  if (result.safeToFormat) {
    const qsizetype count = result.destinations.size();
    return QStringLiteral("safe to format: every file%1 is verified in %2 destination%3")
        .arg(card.isEmpty() ? QString() : QStringLiteral(" of ") + card)
        .arg(count)
        .arg(plural(count, "", "s"));
  }
  const QString notSafe = QStringLiteral("NOT safe to format: ");
  // Asked before the problems are counted, because a cancelled run may hold problems too and their
  // number would not tell that it ended early.
  if (result.cancelled) return notSafe + QStringLiteral("the copy was cancelled");
  const qsizetype count = result.problems.size();
  // Reached when no problem was recorded but a destination's verified count still falls short of
  // the card's.
  if (count == 0) return notSafe + QStringLiteral("not every file is verified");
  return notSafe + QStringLiteral("%1 problem%2").arg(count).arg(plural(count, "", "s"));
}

QString OffloadAnswer::linksNote(qint64 links) {
  return QStringLiteral("%1 link%2 made again as links, not followed").arg(links).arg(plural(links, "", "s"));
}

QString OffloadAnswer::sparseFilesNote(qint64 files) {
  // The arg with two strings fills %2 and %3 in one step.
  return QStringLiteral("%1 sparse file%2, %3 holes kept as holes")
      .arg(files)
      .arg(plural(files, "", "s"), plural(files, "its", "their"));
}

QString OffloadAnswer::hardLinksNote(qint64 kept, qint64 total) {
  return QStringLiteral("%1 of %2 hard link%3 kept as links (one copy of each file, verified once)")
      .arg(kept)
      .arg(total)
      .arg(plural(total, "", "s"));
}

QString OffloadAnswer::copiedAgainNote(qint64 copies) {
  return QStringLiteral("%1 cop%2 had changed since %3 verified and %4 copied again")
      .arg(copies)
      .arg(plural(copies, "y", "ies"), plural(copies, "it was", "they were"), plural(copies, "was", "were"));
}

QStringList OffloadAnswer::notes(const CardOffload::Result& result) {
  qint64 copiedAgain = 0;
  qint64 hardLinks = -1;  // the fewest kept in any destination
  for (const CardOffload::DestinationResult& destination : result.destinations) {
    copiedAgain += destination.filesCopiedAgain;
    // The -1 means no destination seen yet: the first sets the figure and later ones can only
    // lower it, so 3 and then 2 gives 2. Copies made again are added up instead.
    hardLinks = hardLinks < 0 ? destination.hardLinksVerified : std::min(hardLinks, destination.hardLinksVerified);
  }
  QStringList notes;
  if (copiedAgain > 0) notes << copiedAgainNote(copiedAgain);
  if (result.linksInSource > 0) notes << linksNote(result.linksInSource);
  // Without any destination the figure is still -1 and is shown as 0.
  if (result.hardLinksInSource > 0) notes << hardLinksNote(std::max<qint64>(hardLinks, 0), result.hardLinksInSource);
  if (result.sparseFilesInSource > 0) notes << sparseFilesNote(result.sparseFilesInSource);
  return notes;
}
