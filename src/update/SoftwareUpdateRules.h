#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// The update check's decisions and texts, free of servers and windows.
class SoftwareUpdateRules {
 public:
  // Whether the version text contains "beta" in any letter case.
  static bool betaVersion(const QString& localVersion);
  // Letters are trimmed from both ends; components compare by their leading
  // decimal value, a missing component counting as 0 (1.9.9 < 2.0, and
  // 2.0 equals 2.0.0).
  static bool serverVersionIsMoreCurrentThanLocalVersion(const QString& serverVersion, const QString& localVersion);
  // Threshold 86400 s for interval 0, 28 days for 2, 7 days otherwise. A last
  // date that cannot be read makes a check due.
  static bool timeSinceLastUpdateCheckThresholdHasBeenSurpased(const QString& lastCheck, qint64 interval,
                                                               const QDateTime& now);
  // The fee row's base version: the text before the first "." ("10.2" is "10").
  static QString feeBaseVersion(const QString& localVersion);
  // The fee text from the fee type and the charges row (full price, discount
  // price, minimum system); none when no text applies.
  static std::optional<QString> updateFeeMessage(const std::optional<QString>& feeType,
                                                 const std::optional<QStringList>& charges, const QString& localVersion,
                                                 const QString& title, const QString& serverVersion);
  // How dates are kept in the settings.
  static QString dateText(const QDateTime& date);

  // Alert texts.
  static QString criticalUpdateTitle();
  static QString criticalUpdateMessage(const QString& title, const QString& localVersion);
  static QString connectionErrorTitle();
  static QString connectionErrorMessage(const QString& title);
  // Asked to check with no server configured: says so and where to set one.
  static QString noVersionServerTitle();
  static QString noVersionServerMessage(const QString& title);
  static QString noNewVersionTitle();
  static QString noNewVersionMessage(const QString& title, const QString& localVersion);
  static QString offerTitle();
  static QString offerMessage(const QString& serverVersion, const QString& title, const QString& localVersion,
                              const std::optional<QString>& feeMessage);
};
