#pragma once

// Generated AVCHD, MXF, Canon XF, EOS, GoPro, JVC QuickTime, RED, plain
// QuickTime and fallback cards (tests/fixtures/cards_other.py) with the
// generator's manifest. The cards are made once per build tree (keyed by the
// generator's contents) below a folder whose name holds spaces, dots,
// non-ASCII letters and "CLIPS", and shared read-only by every test; a test
// that changes a card copies it first.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace othercards {

struct Cards {
  bool ok = false;
  QString error;
  QString outdir;
  QJsonObject manifest;

  // Every clip of a family ("mxf", "avchd_panasonic", "quicktime", ...).
  QJsonArray clips(const QString& family) const;
  // The first clip whose path ends with the text.
  QJsonObject clipEndingWith(const QString& suffix) const;
  QString card(const QString& name) const;
  QString nonMediaFolder() const;
};

const Cards& sharedCards();
// Runs the generator into outdir with extra arguments (fresh, writable cards).
Cards makeCards(const QString& outdir, const QStringList& extraArguments = {});

QString awkwardFolderName();

// Copies a folder tree (for tests that change a card).
bool copyTree(const QString& from, const QString& to);

}  // namespace othercards

#define OTHERCARDS_REQUIRE(cards)                                                                \
  do {                                                                                          \
    if (!(cards).ok) GTEST_SKIP() << "cards not generated: " << qPrintable((cards).error);     \
  } while (0)
