#include "formats/CanonAVCHDUtilities.h"

#include <QFileInfo>

std::unique_ptr<VolumeUtilities> CanonAVCHDUtilities::utility() { return std::make_unique<CanonAVCHDUtilities>(); }

QString CanonAVCHDUtilities::volumeTitle() const { return QStringLiteral("Canon AVCHD"); }

bool CanonAVCHDUtilities::filePathMatchesVolumeStructure(const QString& path) const {
  const QString upper = path.toUpper();
  if (!upper.contains(QLatin1String("/PRIVATE/AVCHD/")) || !pathIsAVCHDStreamFile(path)) return false;
  // Canon cameras add PRIVATE/AVCHD/CANON beside the BDMV folder.
  const qsizetype card = path.indexOf(QLatin1String("/PRIVATE/AVCHD/"));
  if (card < 0) return false;
  return QFileInfo::exists(path.left(card) + QStringLiteral("/PRIVATE/AVCHD/CANON")) &&
         upper.endsWith(QLatin1String(".MTS"));
}
