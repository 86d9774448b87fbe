#include "formats/CardCheckReport.h"

namespace {

QString summaryText(int clips, int problems) {
  if (problems == 1) return QStringLiteral("1 problem");
  if (problems > 1) return QStringLiteral("%1 problems").arg(problems);
  if (clips == 1) return QStringLiteral("1 clip, present");
  return QStringLiteral("%1 clips, all present").arg(clips);
}

}  // namespace

QString CardCheckReport::summary() const { return summaryText(clips, int(findings.size())); }

QString CardCheckReport::summary(const QList<CardCheckReport>& reports) {
  int clips = 0;
  for (const CardCheckReport& report : reports) clips += report.clips;
  return summaryText(clips, problemCount(reports));
}

int CardCheckReport::problemCount(const QList<CardCheckReport>& reports) {
  int problems = 0;
  for (const CardCheckReport& report : reports) problems += int(report.findings.size());
  return problems;
}

QString CardCheckReport::notWholeLine(const QList<CardCheckReport>& reports) {
  int missing = 0;
  const int problems = problemCount(reports);
  for (const CardCheckReport& report : reports) {
    for (const CardFinding& finding : report.findings) missing += finding.kind == CardFinding::Kind::MissingClip ? 1 : 0;
  }
  if (problems == 0) return QString();
  const QString head = QStringLiteral("The card itself is not whole: ");
  const int others = problems - missing;
  if (missing == 0) return head + QStringLiteral("%1 problem%2 (see Card Check).").arg(problems).arg(problems == 1 ? "" : "s");
  QString line = head + QStringLiteral("its own index names %1 clip%2 that %3 not on it")
                            .arg(missing)
                            .arg(missing == 1 ? "" : "s", missing == 1 ? "is" : "are");
  if (others > 0) line += QStringLiteral(", and %1 other problem%2").arg(others).arg(others == 1 ? "" : "s");
  return line + QLatin1Char('.');
}
