#pragma once

// Generated Sony XAVC S cards (tests/fixtures/cards_m4root.py), made once per
// run (shared by the test programs) below a folder whose name holds spaces,
// dots and non-ASCII letters, with the generator's manifest.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace m4root {

struct Cards {
  bool ok = false;
  bool toolsMissing = false;  // ffmpeg or python3 not installed
  QString error;
  QString outdir;        // ".../Cärd 2024.06.14 shoot"
  QJsonObject manifest;  // the generator's manifest

  QJsonObject card(const QString& family) const;
  QJsonArray clips(const QString& family) const;
  QString root(const QString& family) const;
  // Every clip of every card, each with its card's family.
  QList<QJsonObject> allClips() const;
};

// Made on first use; later calls answer the same cards.
const Cards& sharedCards();
// Fresh cards in a folder of their own (for tests that change them).
// extraArguments go to the generator ("--damage", "orphan", ...).
Cards makeCards(const QString& outdir, const QStringList& extraArguments = {});

}  // namespace m4root

#define M4ROOT_REQUIRE_CARDS(cards)                                                  \
  do {                                                                               \
    if ((cards).toolsMissing) GTEST_SKIP() << qPrintable((cards).error);             \
    ASSERT_TRUE((cards).ok) << "cards not generated: " << qPrintable((cards).error); \
  } while (0)
