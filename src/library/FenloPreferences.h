#pragma once

#include <QString>
#include <QVariantMap>

class UserDefaults;

// Setting keys of the application and the registered defaults.
namespace FenloPreferences {

inline const QString kIconView = QStringLiteral("FenloIconView");
inline const QString kListView = QStringLiteral("FenloListView");
inline const QString kItemViewIndex = QStringLiteral("FenloItemViewIndex");
inline const QString kRecursiveMovieSearch = QStringLiteral("FenloRecursiveMovieSearch");
inline const QString kMovieGroups = QStringLiteral("FenloMovieGroups");
inline const QString kThumbnailsFolder = QStringLiteral("FenloThumbnailsFolder");
inline const QString kShowTimecodeAtLoad = QStringLiteral("FenloShowTimecodeAtLoad");
inline const QString kShowMetadataAtLoad = QStringLiteral("FenloShowMetadataAtLoad");
inline const QString kShowPlaybackControlsAtLoad = QStringLiteral("FenloShowPlaybackControlsAtLoad");
inline const QString kPathToMirefold = QStringLiteral("BRNDefaultPathToMirefold");
inline const QString kPathToCaddowPro = QStringLiteral("BRNDefaultPathToCaddowPro");
inline const QString kPathToFenlo = QStringLiteral("BRNDefaultPathToFenlo");
inline const QString kLastDateCheckedForUpdates = QStringLiteral("BRNLastDateApplicationCheckedForUpdates");
inline const QString kSoftwareUpdateInterval = QStringLiteral("BRNSpecifiedSoftwareUpdateInterval");
inline const QString kUpdatesDownloadDirectory = QStringLiteral("BRNUpdatesDownloadDirectory");
inline const QString kAutomaticallyCheckForUpdates = QStringLiteral("BRNAutomaticallyCheckForUpdates");

// The settings shared with the maker's other applications.
QVariantMap brnDefaultPreferences(const QString& homeFolder);
// The application's settings followed by the shared ones.
QVariantMap defaultFenloPreferences(const QString& homeFolder);
// Registers defaultFenloPreferences for the user's home folder; never writes.
void registerDefaultFenloPreferences(UserDefaults& store);

// The text form of the earliest date the store can hold (dates are kept as
// ISO 8601 texts in the settings file).
QString distantPastText();

}  // namespace FenloPreferences
