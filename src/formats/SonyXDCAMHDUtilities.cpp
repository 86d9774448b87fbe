#include "formats/SonyXDCAMHDUtilities.h"

#include <QDir>
#include <QFileInfo>

#include "util/DirectoryUtilities.h"
#include "util/FileUtilities.h"

std::unique_ptr<VolumeUtilities> SonyXDCAMHDUtilities::utility() { return std::make_unique<SonyXDCAMHDUtilities>(); }

QString SonyXDCAMHDUtilities::volumeTitle() const { return QStringLiteral("Sony XDCAM HD"); }

bool SonyXDCAMHDUtilities::filePathMatchesVolumeStructure(const QString& path) const {
  return path.contains(QLatin1String("/Clip/")) && path.toUpper().endsWith(QLatin1String(".MXF"));
}

bool SonyXDCAMHDUtilities::volumeDriveHasVideoFiles(const QString& drivePath) const {
  return DirectoryUtilities::removableDriveHasFilesContainingSubPath(drivePath, QStringLiteral("/Clip/"), false,
                                                                     QStringLiteral(".MXF"));
}

QStringList SonyXDCAMHDUtilities::orderVolumeVideoFiles(const QStringList& paths) const {
  return FileUtilities::orderFilePathsByAscendingNumericValue(paths);
}

std::optional<QString> SonyXDCAMHDUtilities::proxyPathForFullResolutionFile(const QString& path) {
  const std::optional<QString> folder = FileUtilities::findDirectoryPathForFile(path);
  if (!folder) return std::nullopt;
  // The clip's folder is ".../Clip" itself, without a slash after it: move
  // the whole component so the Sub folder is listed, never the Clip folder
  // (whose first match would be the clip itself).
  QString subFolder = *folder + QLatin1Char('/');
  subFolder.replace(QLatin1String("/Clip/"), QLatin1String("/Sub/"));
  subFolder.chop(1);
  if (subFolder == *folder) return std::nullopt;
  const QFileInfo clip(path);
  const QString base = clip.completeBaseName();
  const QString extension = clip.suffix();
  QDir listing(subFolder);
  if (!listing.exists()) return std::nullopt;
  for (const QString& name : listing.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name)) {
    const QString candidate = subFolder + QLatin1Char('/') + name;
    if (candidate.contains(base) && QFileInfo(name).suffix() == extension) return candidate;
  }
  return std::nullopt;
}
