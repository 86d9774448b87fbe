#pragma once

// Generated P2, XDCAM EX, XDCAM HD and JVC MP4 cards (tests/fixtures/cards_p2_sony.py),
// made once per run (shared by the test programs) below a folder whose name holds spaces, dots and
// non-ASCII letters, with the generator's manifest.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace p2sony {

struct Cards {
  bool ok = false;
  bool toolsMissing = false;  // ffmpeg or python3 not installed
  QString error;
  QString outdir;        // ".../Cärd 2024.06.14 shoot"
  QJsonObject manifest;  // the generator's manifest

  QJsonObject card(const QString& family) const;
  QJsonArray clips(const QString& family) const;
  QString root(const QString& family) const;
};

// Made on first use; later calls answer the same cards.
const Cards& sharedCards();
// Fresh cards in a folder of their own (for tests that change them).
// extraArguments go to the generator ("--damage", "orphan", ...).
Cards makeCards(const QString& outdir, int clips = 0, const QStringList& extraArguments = {});

// The folder name that every generated tree sits in.
QString awkwardFolderName();

}  // namespace p2sony

// Skips the test when the tools to make the cards are missing; fails it when
// the generator itself failed.
#define P2SONY_REQUIRE_CARDS(cards)                                              \
  do {                                                                           \
    if ((cards).toolsMissing) GTEST_SKIP() << qPrintable((cards).error);         \
    ASSERT_TRUE((cards).ok) << "cards not generated: " << qPrintable((cards).error); \
  } while (0)
