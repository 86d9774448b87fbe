/*
 * Decides whether a version is newer, whether a check is due and which fee text fits, and words
 * the alerts. No result depends on an earlier call, and the current time is an argument too.
 * Versions are compared in two steps: trimLetters() strips the ends, then leadingValue() turns
 * each dotted part into a number. The text from updateFeeMessage() fits into offerMessage(), which
 * places it before the closing question.
 */
#include "update/SoftwareUpdateRules.h"

#include <QList>

#include <algorithm>
#include <cstdlib>

#include "base/Diagnostics.h"
#include "update/UpdatePreferences.h"

namespace {

// "v2.0b" becomes "2.0", but "2.0rc1" stays whole since it ends in a digit. A text of letters
// alone becomes empty.
QString trimLetters(const QString& text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && text.at(begin).isLetter()) ++begin;
  while (end > begin && text.at(end - 1).isLetter()) --end;
  return text.mid(begin, end - begin);
}

// The leading decimal digits as a number, 0 when there are none; very long
// runs saturate rather than wrap.
quint64 leadingValue(const QString& component) {
  quint64 value = 0;
  for (const QChar c : component) {
    // Stops at the first other character, so "12b3" gives 12. The explicit range keeps out digits
    // of other scripts, which QChar::isDigit() would accept.
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) break;
    const quint64 digit = quint64(c.unicode() - '0');
    // Tests before multiplying, since the product itself could wrap. At 1844674407370955161 a
    // digit 5 still fits and gives exactly UINT64_MAX, while a 6 saturates.
    if (value > (UINT64_MAX - digit) / 10) return UINT64_MAX;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

bool SoftwareUpdateRules::betaVersion(const QString& localVersion) {
  return localVersion.contains(QStringLiteral("beta"), Qt::CaseInsensitive);
}

bool SoftwareUpdateRules::serverVersionIsMoreCurrentThanLocalVersion(const QString& serverVersion,
                                                                     const QString& localVersion) {
  if (serverVersion == localVersion) return false;
  const QStringList server = trimLetters(serverVersion).split(QLatin1Char('.'));
  const QStringList local = trimLetters(localVersion).split(QLatin1Char('.'));
  const qsizetype count = std::max(server.size(), local.size());
  for (qsizetype i = 0; i < count; ++i) {
    const quint64 s = i < server.size() ? leadingValue(server.at(i)) : 0;
    const quint64 l = i < local.size() ? leadingValue(local.at(i)) : 0;
    // The first differing part decides: for 1.10 against 1.9, 10 > 9 answers true, where a text
    // comparison would put "1.10" first.
    if (s > l) return true;
    if (s < l) return false;
  }
  // Equal in all parts: "2.0" against "2.0.0" ends here, and so does "2.0b" against "2.0".
  return false;
}

bool SoftwareUpdateRules::timeSinceLastUpdateCheckThresholdHasBeenSurpased(const QString& lastCheck, qint64 interval,
                                                                           const QDateTime& now) {
  const QDateTime last = QDateTime::fromString(lastCheck, Qt::ISODate);
  if (!last.isValid()) return true;
  const qint64 threshold = interval == 0 ? 86400 : interval == 2 ? 2419200 : 604800;
  // The distance counts in both directions, so a stored date far in the future, as after a clock
  // was set back, also makes a check due. The bound itself is not yet due: with interval 0, 86400
  // s answers false and 86401 s true.
  return std::llabs(last.secsTo(now)) > threshold;
}

QString SoftwareUpdateRules::feeBaseVersion(const QString& localVersion) {
  return localVersion.section(QLatin1Char('.'), 0, 0);
}

std::optional<QString> SoftwareUpdateRules::updateFeeMessage(const std::optional<QString>& feeType,
                                                             const std::optional<QStringList>& charges,
                                                             const QString& localVersion, const QString& title,
                                                             const QString& serverVersion) {
  if (!feeType) return std::nullopt;
  // The free text needs no charges but the paid ones do. A row of other than three entries counts
  // as none, which keeps the at() calls below in range.
  const bool haveCharges = charges && charges->size() == 3;
  std::optional<QString> text;
  if (*feeType == QLatin1String("0")) {
    text = QStringLiteral("Updating from version %1 of %2 to version %3 is free of charge.")
               .arg(localVersion, title, serverVersion);
  } else if ((*feeType == QLatin1String("1") || *feeType == QLatin1String("2")) && haveCharges) {
    // Type "1" takes the discount price and "2" the full one. An empty price leaves no text
    // instead of a sentence without a sum.
    const QString price = *feeType == QLatin1String("1") ? charges->at(1) : charges->at(0);
    if (!price.isEmpty()) {
      text = QStringLiteral("Updating from version %1 of %2 to version %3 is a paid update for a charge of $%4.")
                 .arg(localVersion, title, serverVersion, price);
    }
  }
  if (!haveCharges) {
    Diagnostics::log(QStringLiteral("Stop"));
    return text;
  }
  if (text && !charges->at(2).isEmpty()) {
    // Both values go into one arg() call, so a "%1" inside the first text is not taken for a
    // placeholder.
    text = QStringLiteral("%1\n\nThis update requires Linux %2").arg(*text, charges->at(2));
  }
  return text;
}

// UTC is marked in the text, so it reads back as the same moment after a change of time zone.
QString SoftwareUpdateRules::dateText(const QDateTime& date) { return date.toUTC().toString(Qt::ISODate); }

QString SoftwareUpdateRules::criticalUpdateTitle() { return QStringLiteral("Critical Update Needed"); }

QString SoftwareUpdateRules::criticalUpdateMessage(const QString& title, const QString& localVersion) {
  return QStringLiteral(
             "%1 has detected a critical update for this version ( %2 ) of %3.\n\nIt is HIGHLY RECOMMENDED that you "
             "discontiue use of this version and download the latest verion IMMEDIATELY!\n\nDownload the latest "
             "version now?")
      .arg(title, localVersion, title);
}

QString SoftwareUpdateRules::connectionErrorTitle() { return QStringLiteral("Connection Error"); }

QString SoftwareUpdateRules::connectionErrorMessage(const QString& title) {
  return QStringLiteral("%1 could not reach Brenlow' version server.\nPlease verify internet connectivity and try again")
      .arg(title);
}

QString SoftwareUpdateRules::noVersionServerTitle() { return QStringLiteral("No Version Server"); }

QString SoftwareUpdateRules::noVersionServerMessage(const QString& title) {
  return QStringLiteral("No version server is set, so %1 cannot check for updates.\nSet the server's address in "
                        "Preferences (Software updates), or as %2 in the settings file.")
      .arg(title, UpdatePreferences::kServerHost);
}

QString SoftwareUpdateRules::noNewVersionTitle() { return QStringLiteral("There is no new version available."); }

QString SoftwareUpdateRules::noNewVersionMessage(const QString& title, const QString& localVersion) {
  return QStringLiteral("You have the latest version of %1.\nYou are using version %2").arg(title, localVersion);
}

QString SoftwareUpdateRules::offerTitle() { return QStringLiteral("Update Information"); }

QString SoftwareUpdateRules::offerMessage(const QString& serverVersion, const QString& title,
                                          const QString& localVersion, const std::optional<QString>& feeMessage) {
  QString message = QStringLiteral("Version %1 of %2 is now available.\nYour current version is %3.\n\n")
                        .arg(serverVersion, title, localVersion);
  if (feeMessage) message += *feeMessage + QStringLiteral("\n\n");
  message += QStringLiteral("Would you like to download and install?\n(This will require the current application to quit)");
  return message;
}
