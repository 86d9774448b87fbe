/*
 * Turns card check reports into JSON lines, an aligned text table or CSV. Each format states the
 * card itself first and then its findings in their stored order, so a card without findings still
 * appears. JSON and CSV give the card's own entry the kind "card", which sets it apart from the
 * findings that follow.
 */
#include "cli/CheckReport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>

#include "cli/ProbeReport.h"

namespace CheckFormat {

namespace {

// Compact output holds no line breaks, and those inside strings are escaped, so each object stays
// on one line.
QByteArray line(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n'; }

// The rows of one card: its own, then its findings (card, family, kind, file, says, found).
QList<QStringList> rows(const CardCheckReport& report) {
  // The card's own row borrows the finding columns: the index goes under file, the clip count
  // under cardSays and the summary under found.
  QList<QStringList> out{{report.root, report.family, QStringLiteral("card"), report.index,
                          QStringLiteral("%1 clips").arg(report.clips), report.summary()}};
  for (const CardFinding& finding : report.findings) {
    out.append({report.root, report.family, CardFinding::kindName(finding.kind), finding.file, finding.cardSays,
                finding.found});
  }
  return out;
}

}  // namespace

QByteArray jsonLines(const CardCheckReport& report) {
  // QJsonObject keeps its keys sorted, so the output does not follow the order written here.
  QByteArray out = line(QJsonObject{{QStringLiteral("card"), report.root},
                                    {QStringLiteral("family"), report.family},
                                    {QStringLiteral("kind"), QStringLiteral("card")},
                                    {QStringLiteral("index"), report.index},
                                    {QStringLiteral("clips"), report.clips},
                                    {QStringLiteral("problems"), int(report.findings.size())},
                                    {QStringLiteral("summary"), report.summary()}});
  for (const CardFinding& finding : report.findings) {
    out += line(QJsonObject{{QStringLiteral("card"), report.root},
                            {QStringLiteral("family"), report.family},
                            {QStringLiteral("kind"), CardFinding::kindName(finding.kind)},
                            {QStringLiteral("file"), finding.file},
                            {QStringLiteral("cardSays"), finding.cardSays},
                            {QStringLiteral("found"), finding.found}});
  }
  return out;
}

QByteArray table(const QList<CardCheckReport>& reports) {
  QByteArray out;
  for (const CardCheckReport& report : reports) {
    // Passing all texts in one arg() call keeps a "%1" inside a path from being taken as a
    // placeholder.
    out += QStringLiteral("%1 (%2, checked against %3): %4\n")
               .arg(report.root, report.family, report.index, report.summary())
               .toUtf8();
    if (report.findings.isEmpty()) continue;
    // The headings are an ordinary first row, so they count towards the column widths too.
    QList<QStringList> lines{{QStringLiteral("  KIND"), QStringLiteral("FILE"), QStringLiteral("CARD SAYS"),
                              QStringLiteral("FOUND")}};
    for (const CardFinding& finding : report.findings) {
      lines.append({QStringLiteral("  ") + CardFinding::kindName(finding.kind), finding.file, finding.cardSays,
                    finding.found});
    }
    // One width for each of the four columns, measured afresh for each card. A row with more cells
    // would index past the end.
    QList<qsizetype> widths(4, 0);
    for (const QStringList& row : lines) {
      for (qsizetype c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row.at(c).size());
    }
    for (const QStringList& row : lines) {
      QString text;
      for (qsizetype c = 0; c < row.size(); ++c) {
        // With "A.mov" and "B0001.mov" in a column the width is 9, so "A.mov" is followed by four
        // spaces of padding and two of separation. The last column is not padded, which avoids
        // trailing blanks.
        text += c + 1 == row.size() ? row.at(c) : row.at(c).leftJustified(widths[c]) + QStringLiteral("  ");
      }
      out += text.toUtf8() + '\n';
    }
  }
  return out;
}

QByteArray csv(const QList<CardCheckReport>& reports) {
  // These names must stay in the order in which rows() fills its cells.
  QByteArray out("card,family,kind,file,cardSays,found\r\n");
  for (const CardCheckReport& report : reports) {
    for (const QStringList& row : rows(report)) {
      QStringList fields;
      for (const QString& field : row) fields.append(ProbeFormat::csvField(field));
      out += fields.join(QLatin1Char(',')).toUtf8() + "\r\n";
    }
  }
  return out;
}

}  // namespace CheckFormat
