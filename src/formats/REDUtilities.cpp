#include "formats/REDUtilities.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include "platform/QTMovie.h"
#include "util/DirectoryUtilities.h"

namespace {

QString parentFolder(const QString& path) { return path.left(std::max<qsizetype>(0, path.lastIndexOf(QLatin1Char('/')))); }

}  // namespace

std::unique_ptr<VolumeUtilities> REDUtilities::utility() { return std::make_unique<REDUtilities>(); }

QString REDUtilities::volumeTitle() const { return QStringLiteral("RED"); }

std::optional<QString> REDUtilities::rootOfUniquePathIdenifier() const { return QStringLiteral(".RDM"); }

bool REDUtilities::filePathMatchesVolumeStructure(const QString& path) const {
  // <reel>.RDM/<clip>.RDC/<clip>_001.mov, letter case aside.
  const QString lower = path.toLower();
  const QString clipFolder = parentFolder(lower);
  return lower.endsWith(QLatin1String(".mov")) && clipFolder.endsWith(QLatin1String(".rdc")) &&
         parentFolder(clipFolder).endsWith(QLatin1String(".rdm"));
}

QString REDUtilities::frameRateForTimeScale(std::optional<int> timeScale) {
  if (!timeScale || *timeScale <= 0) return defaultFrameRate();
  // RED reference movies count their video media in thousandths of a frame:
  // 23976 for 23.976.
  return frameRateTextForMeasuredRate(double(*timeScale) / 1000.0);
}

QString REDUtilities::framerateForVideoFile(const QString& path, uint32_t) const {
  const QTMovie movie(path);
  if (!movie.isValid()) return defaultFrameRate();
  // The picture's own rate; the media's time scale only stands in for a
  // stream without one (a scale of 24000 is no proof of 24 fps).
  if (movie.frameRate() > 0) return frameRateText(movie.frameRate());
  const QList<QTTrack> video = movie.tracksOfMediaType(QTMediaType::Video);
  if (video.isEmpty()) return defaultFrameRate();
  return frameRateForTimeScale(video.first().mediaDuration.timeScale);
}

std::optional<QString> REDUtilities::dataFilePathForVideoFile(const QString&) const { return std::nullopt; }

QString REDUtilities::volumePartnerIdentifierForFilePath(const QString& path) const {
  const qsizetype reel = path.indexOf(QLatin1String(".RDM"));
  if (reel < 0) return VolumeUtilities::volumePartnerIdentifierForFilePath(path);
  return parentFolder(path.left(reel) + QStringLiteral(".RDM"));
}

bool REDUtilities::filesArePartOfTheSameVolume(const QString& path1, const QString& path2) const {
  return volumePartnerIdentifierForFilePath(path1) == volumePartnerIdentifierForFilePath(path2);
}

std::optional<QString> REDUtilities::pathToR3DFileinDirectory(const QString& directory) {
  const QDir folder(directory);
  if (!folder.exists()) return std::nullopt;
  const QStringList entries = folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
  for (const QString& entry : entries) {
    if (entry.endsWith(QLatin1String(".R3D")) || entry.endsWith(QLatin1String(".r3d"))) {
      return directory + QLatin1Char('/') + entry;
    }
  }
  return std::nullopt;
}

QString REDUtilities::sourceFilePathForReferenceFile(const QString& path) const {
  return pathToR3DFileinDirectory(parentFolder(path)).value_or(path);
}

bool REDUtilities::cardLayoutMatches(const QString& drivePath) {
  QDirIterator it(drivePath, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString item = it.next();
    const QString reel = parentFolder(item);
    if (item.endsWith(QLatin1String(".RDC")) && reel.endsWith(QLatin1String(".RDM")) && parentFolder(reel) == drivePath) {
      return true;
    }
  }
  return false;
}

bool REDUtilities::drivePathMatchesVolumeStructure(const QString& drivePath) const {
  return DirectoryUtilities::driveIsRemovable(drivePath) && cardLayoutMatches(drivePath);
}

bool REDUtilities::volumeDriveHasVideoFiles(const QString& drivePath) const {
  return DirectoryUtilities::removableDriveHasFilesContainingSubPath(drivePath, QStringLiteral(".RDC"), true,
                                                                     QStringLiteral(".R3D"));
}

bool REDUtilities::reformatDrivePath(const QString& drivePath) const {
  // Only a mounted RED card is erased, never any folder.
  return drivePathMatchesVolumeStructure(drivePath) && DirectoryUtilities::removeContentsAtPath(drivePath);
}
