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
