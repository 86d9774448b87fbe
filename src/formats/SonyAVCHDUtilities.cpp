#include "formats/SonyAVCHDUtilities.h"

#include <QFileInfo>

#include "util/DirectoryUtilities.h"

std::unique_ptr<VolumeUtilities> SonyAVCHDUtilities::utility() { return std::make_unique<SonyAVCHDUtilities>(); }

QString SonyAVCHDUtilities::volumeTitle() const { return QStringLiteral("Sony NXCAM AVCHD"); }

std::optional<QString> SonyAVCHDUtilities::rootOfUniquePathIdenifier() const { return QStringLiteral("AVCHD"); }

QString SonyAVCHDUtilities::cardBDMVFolder() const { return QStringLiteral("AVCHD/BDMV"); }

bool SonyAVCHDUtilities::filePathMatchesVolumeStructure(const QString& path) const {
  // NXCAM cards hold AVCHD/BDMV at the root, not below PRIVATE.
  return pathIsAVCHDStreamFile(path) &&
         !path.contains(QStringLiteral("/PRIVATE/AVCHD/BDMV/STREAM/") + QFileInfo(path).fileName());
}

bool SonyAVCHDUtilities::drivePathMatchesVolumeStructure(const QString& drivePath) const {
  return AVCHDUtilities::drivePathMatchesVolumeStructure(drivePath);
}
