#include "library/FenloPreferences.h"

#include <QDir>

#include "base/UserDefaults.h"
#include "update/BRNDefinitions.h"

namespace FenloPreferences {

QString distantPastText() { return QStringLiteral("0001-01-01T00:00:00Z"); }

QVariantMap brnDefaultPreferences(const QString& homeFolder) {
  return {
      // Companions are executables in the install prefix's bin folder.
      {kPathToMirefold, BRNDefinitions::defaultLocationForApplication(1)},
      {kPathToCaddowPro, BRNDefinitions::defaultLocationForApplication(0)},
      {kPathToFenlo, BRNDefinitions::defaultLocationForApplication(3)},
      {kLastDateCheckedForUpdates, distantPastText()},
      {kSoftwareUpdateInterval, 1},
      {kUpdatesDownloadDirectory, QStringLiteral("%1/Desktop").arg(homeFolder)},
      {kAutomaticallyCheckForUpdates, true},
  };
}

QVariantMap defaultFenloPreferences(const QString& homeFolder) {
  QVariantMap defaults{
      {kIconView, true},
      {kListView, false},
      {kItemViewIndex, 1},
      {kRecursiveMovieSearch, true},
      {kMovieGroups, QVariantMap()},
      {kThumbnailsFolder, QStringLiteral("%1/FenloThumbnails").arg(homeFolder)},
      {kShowTimecodeAtLoad, false},
      {kShowMetadataAtLoad, false},
      {kShowPlaybackControlsAtLoad, true},
  };
  defaults.insert(brnDefaultPreferences(homeFolder));
  return defaults;
}

void registerDefaultFenloPreferences(UserDefaults& store) { store.registerDefaults(defaultFenloPreferences(QDir::homePath())); }

}  // namespace FenloPreferences
