#include "formats/GoProUtilities.h"

#include <QFileInfo>

#include "util/DirectoryUtilities.h"
#include "util/FileUtilities.h"

std::unique_ptr<VolumeUtilities> GoProUtilities::utility() { return std::make_unique<GoProUtilities>(); }

QString GoProUtilities::volumeTitle() const { return QStringLiteral("GoPro"); }

std::optional<QString> GoProUtilities::rootOfUniquePathIdenifier() const { return QStringLiteral("DCIM"); }

bool GoProUtilities::filePathMatchesVolumeStructure(const QString& path) const {
  const QString name = QFileInfo(path).fileName();
  const QString folder = QFileInfo(QFileInfo(path).path()).fileName();
  // DCIM/100GOPRO/GOPR0001.MP4: the clip's folder lies directly in DCIM. The
  // path tests come first; the openability probe runs only when they pass.
  return name.startsWith(QLatin1String("GO")) &&
         path.endsWith(QStringLiteral("/DCIM/") + folder + QLatin1Char('/') + name) &&
         path.toUpper().endsWith(QLatin1String(".MP4")) && quickTimeClaim(path);
}

bool GoProUtilities::cardLayoutMatches(const QString& drivePath) {
  return QFileInfo(drivePath + QStringLiteral("/DCIM/")).isDir() &&
         DirectoryUtilities::directoryPathHasFilesContainingSubPath(drivePath, QStringLiteral("GOPRO"), true);
}

bool GoProUtilities::drivePathMatchesVolumeStructure(const QString& drivePath) const {
  return DirectoryUtilities::driveIsRemovable(drivePath) && cardLayoutMatches(drivePath);
}

bool GoProUtilities::volumeDriveHasVideoFiles(const QString& drivePath) const {
  return DirectoryUtilities::removableDriveHasFilesContainingSubPath(drivePath, QStringLiteral("/DCIM/"), false,
                                                                     QStringLiteral(".MP4")) &&
         DirectoryUtilities::removableDriveHasFilesContainingSubPath(drivePath, QStringLiteral("GOPRO"), true,
                                                                     QStringLiteral(".MP4"));
}

QStringList GoProUtilities::orderVolumeVideoFiles(const QStringList& paths) const {
  return FileUtilities::orderFilePathsByAscendingNumericValue(paths);
}
