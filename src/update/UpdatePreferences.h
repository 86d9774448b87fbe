#pragma once

#include <QString>
#include <QVariantMap>

class UserDefaults;

// Setting keys of the version server, the release and the companions' pages.
// None of the server's address, user or password has a built-in value.
namespace UpdatePreferences {

inline const QString kServerHost = QStringLiteral("BRNUpdateServerHost");
inline const QString kServerUser = QStringLiteral("BRNUpdateServerUser");
inline const QString kServerPassword = QStringLiteral("BRNUpdateServerPassword");
inline const QString kServerDatabase = QStringLiteral("BRNUpdateServerDatabase");
inline const QString kServerPort = QStringLiteral("BRNUpdateServerPort");
// The certificate authorities the server's certificate must chain to.
inline const QString kServerCAFile = QStringLiteral("BRNUpdateServerCAFile");
inline const QString kModelIdentifier = QStringLiteral("FenloUpdateModelIdentifier");
inline const QString kDownloadAddress = QStringLiteral("FenloUpdateDownloadAddress");

// The keys the update check shares with the rest of the application.
inline const QString kLastDateCheckedForUpdates = QStringLiteral("BRNLastDateApplicationCheckedForUpdates");
inline const QString kSoftwareUpdateInterval = QStringLiteral("BRNSpecifiedSoftwareUpdateInterval");
inline const QString kUpdatesDownloadDirectory = QStringLiteral("BRNUpdatesDownloadDirectory");
inline const QString kAutomaticallyCheckForUpdates = QStringLiteral("BRNAutomaticallyCheckForUpdates");

// Port 3306, the system's certificate bundle, model identifier "3", and an
// empty purchase page address for each product.
QVariantMap defaultUpdatePreferences();
// Registers the defaults above; never writes.
void registerDefaultUpdatePreferences(UserDefaults& store);

}  // namespace UpdatePreferences
