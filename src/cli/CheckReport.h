#pragma once

// The card check's report forms for fenlo-probe --check: one line per
// card (kind "card", with its clip count and summary) followed by one per
// finding, as JSON Lines, an aligned table or CSV.

#include <QByteArray>
#include <QList>

#include "formats/CardCheckReport.h"

namespace CheckFormat {

QByteArray jsonLines(const CardCheckReport& report);
QByteArray table(const QList<CardCheckReport>& reports);
QByteArray csv(const QList<CardCheckReport>& reports);

}  // namespace CheckFormat
