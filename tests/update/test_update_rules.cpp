#include <gtest/gtest.h>

#include "base/Diagnostics.h"
#include "support/QtPrinters.h"
#include "update/SoftwareUpdateRules.h"

namespace {

TEST(VersionOrder, ComponentsCompareAsIntegersWithMissingOnesAsZero) {
  struct Case {
    const char* server;
    const char* local;
    bool newer;
  };
  const Case cases[] = {
      {"2.0.10", "2.0.9", true},  // 10 > 9 as integers
      {"2.0.1", "2.0.0", true},
      {"2.0", "2.0.0", false},    // the same version written shorter
      {"2.0.0", "2.0", false},
      {"2.1", "2.1.0", false},
      {"1.9.9", "2.0", false},
      {"2.0", "1.9.9", true},     // fewer components can still be newer
      {"2.0.0.1", "2.0", true},
      {"1.0b3", "1.0", false},    // only end letters trimmed: "0b3" is 0
      {"v2.1", "2.0", true},      // leading letters trimmed
      {"2.0", "2.0", false},
      {"1.0", "2.0", false},
      {"", "1.0", false},
      {"99999999999999999999999.0", "1.0", true},  // saturates, no wrap
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SoftwareUpdateRules::serverVersionIsMoreCurrentThanLocalVersion(c.server, c.local), c.newer)
        << c.server << " against " << c.local;
  }
}

TEST(VersionOrder, BetaIsAnyLetterCase) {
  EXPECT_TRUE(SoftwareUpdateRules::betaVersion("2.0beta"));
  EXPECT_TRUE(SoftwareUpdateRules::betaVersion("2.0 BETA 3"));
  EXPECT_FALSE(SoftwareUpdateRules::betaVersion("2.0b3"));
}

TEST(CheckInterval, ThresholdByIntervalSetting) {
  const QDateTime now = QDateTime::fromString("2026-06-30T12:00:00Z", Qt::ISODate);
  auto ago = [&](qint64 seconds) { return SoftwareUpdateRules::dateText(now.addSecs(-seconds)); };
  struct Case {
    QString last;
    qint64 interval;
    bool due;
  };
  const qint64 day = 86400;
  const Case cases[] = {
      {ago(27 * day), 2, false},  {ago(29 * day), 2, true},
      {ago(6 * day), 1, false},   {ago(8 * day), 1, true},
      {ago(8 * day), 7, true},    {ago(6 * day), 7, false},  // other values: weekly
      {ago(day - 1), 0, false},   {ago(day + 1), 0, true},
      {ago(-(8 * day)), 1, true},  // a date in the future counts by its distance
      {QStringLiteral("0001-01-01T00:00:00Z"), 1, true},
      {QStringLiteral("not a date"), 1, true},  // unreadable: due, not "never"
      {QString(), 0, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SoftwareUpdateRules::timeSinceLastUpdateCheckThresholdHasBeenSurpased(c.last, c.interval, now), c.due)
        << qPrintable(c.last) << " interval " << c.interval;
  }
}

TEST(FeeText, BaseIsTheTextBeforeTheFirstDot) {
  EXPECT_EQ(SoftwareUpdateRules::feeBaseVersion("10.2"), "10");
  EXPECT_EQ(SoftwareUpdateRules::feeBaseVersion("2.0.9"), "2");
  EXPECT_EQ(SoftwareUpdateRules::feeBaseVersion("7"), "7");
}

TEST(FeeText, ByFeeTypeAndCharges) {
  const QStringList charges{"99", "49", "Debian 12"};
  const QString systemLine = "\n\nThis update requires Linux Debian 12";
  struct Case {
    std::optional<QString> feeType;
    std::optional<QStringList> charges;
    std::optional<QString> text;
  };
  const Case cases[] = {
      {QString("0"), charges, "Updating from version 1.0 of Fenlo to version 2.0 is free of charge." + systemLine},
      {QString("1"), charges, "Updating from version 1.0 of Fenlo to version 2.0 is a paid update for a charge of $49." + systemLine},
      {QString("2"), charges, "Updating from version 1.0 of Fenlo to version 2.0 is a paid update for a charge of $99." + systemLine},
      {QString("0"), std::nullopt, QString("Updating from version 1.0 of Fenlo to version 2.0 is free of charge.")},
      {QString("2"), std::nullopt, std::nullopt},
      {QString("3"), charges, std::nullopt},
      {std::nullopt, charges, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SoftwareUpdateRules::updateFeeMessage(c.feeType, c.charges, "1.0", "Fenlo", "2.0"), c.text)
        << qPrintable(c.feeType.value_or("none"));
  }
}

TEST(FeeText, MissingChargesLogStop) {
  DiagnosticsCapture capture;
  SoftwareUpdateRules::updateFeeMessage(QString("0"), std::nullopt, "1.0", "Fenlo", "2.0");
  EXPECT_TRUE(capture.lines().contains("Stop"));
}

TEST(AlertTexts, ServerTextsAreFilledInOnce) {
  // A "%1" from the server stays as it is rather than being filled again.
  EXPECT_EQ(SoftwareUpdateRules::offerMessage("3.0 %2", "Fenlo", "2.0", QString("%1")),
            "Version 3.0 %2 of Fenlo is now available.\nYour current version is 2.0.\n\n%1\n\n"
            "Would you like to download and install?\n(This will require the current application to quit)");
  EXPECT_EQ(SoftwareUpdateRules::criticalUpdateMessage("Fenlo", "1.5"),
            "Fenlo has detected a critical update for this version ( 1.5 ) of Fenlo.\n\nIt is HIGHLY RECOMMENDED that "
            "you discontiue use of this version and download the latest verion IMMEDIATELY!\n\nDownload the latest "
            "version now?");
}

}  // namespace
