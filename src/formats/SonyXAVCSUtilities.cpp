#include "formats/SonyXAVCSUtilities.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>

#include <exception>

#include "base/Diagnostics.h"
#include "base/TextNumbers.h"
#include "formats/XmlUtilities.h"
#include "platform/QTMovie.h"
#include "util/DirectoryUtilities.h"
#include "util/FileUtilities.h"

const SonyXDCAMUtilities::SidecarItem SonyXAVCSUtilities::kCaptureFpsItem = {"<VideoFrame",
                                                                             "captureFps=", "captureFps="};

namespace {

// The clip folder's place on the card, as the cameras name it.
const QString kClipFolderTail = QStringLiteral("/PRIVATE/M4ROOT/CLIP");

// The cameras' thumbnails are 160 x 90 or 160 x 120; anything far larger is
// not one of theirs and is not decoded.
constexpr qint64 kMaximumThumbnailBytes = 4 * 1024 * 1024;
constexpr int kMaximumThumbnailSide = 4096;

QString parentFolderOf(const QString& path) {
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  return slash < 0 ? QString() : path.left(slash);
}

// The file name without its own extension ("C0001" of ".../C0001.MP4").
QString clipNameOf(const QString& path) {
  const QString fileName = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? fileName : fileName.left(dot);
}

// A regular file of that name in the folder: the exact name the cameras
// write first, else one differing only in letter case (cards copied through
// tools that change it).
std::optional<QString> fileNamed(const QString& folder, const QString& name) {
  if (folder.isEmpty() || name.isEmpty()) return std::nullopt;
  const QString exact = folder + QLatin1Char('/') + name;
  if (QFileInfo(exact).isFile()) return exact;
  const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  for (const QString& entry : entries) {
    if (entry.compare(name, Qt::CaseInsensitive) == 0) return folder + QLatin1Char('/') + entry;
  }
  return std::nullopt;
}

// The M4ROOT folder of a clip in its CLIP folder; none for other paths.
std::optional<QString> m4rootFolderOf(const QString& path) {
  const QString clipFolder = parentFolderOf(path);
  if (!clipFolder.endsWith(kClipFolderTail)) return std::nullopt;
  return parentFolderOf(clipFolder);
}

// An element's name without a namespace prefix.
QString localName(const XmlNode& node) {
  const QString name = node.name();
  return name.mid(name.indexOf(QLatin1Char(':')) + 1);
}

}  // namespace

std::unique_ptr<VolumeUtilities> SonyXAVCSUtilities::utility() { return std::make_unique<SonyXAVCSUtilities>(); }

QString SonyXAVCSUtilities::volumeTitle() const { return QStringLiteral("Sony XAVC S"); }

std::optional<QString> SonyXAVCSUtilities::rootOfUniquePathIdenifier() const {
  return QStringLiteral("PRIVATE/M4ROOT");
}

bool SonyXAVCSUtilities::filePathMatchesVolumeStructure(const QString& path) const {
  // .../PRIVATE/M4ROOT/CLIP/C0001.MP4; folder names compare case-sensitively
  // as on the XDCAM cards. A "._" companion file written by another system
  // is not a movie.
  const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
  return !name.startsWith(QLatin1Char('.')) && name.size() > 4 && m4rootFolderOf(path).has_value() &&
         name.toUpper().endsWith(QLatin1String(".MP4"));
}

bool SonyXAVCSUtilities::cardLayoutMatches(const QString& drivePath) {
  if (drivePath.isEmpty()) return false;
  const QString m4root = drivePath + QStringLiteral("/PRIVATE/M4ROOT");
  return QFileInfo(m4root + QStringLiteral("/CLIP")).isDir() &&
         QFileInfo(m4root + QStringLiteral("/MEDIAPRO.XML")).isFile();
}

bool SonyXAVCSUtilities::drivePathMatchesVolumeStructure(const QString& drivePath) const {
  return DirectoryUtilities::driveIsRemovable(drivePath) && cardLayoutMatches(drivePath);
}

bool SonyXAVCSUtilities::volumeDriveHasVideoFiles(const QString& drivePath) const {
  // The clips lie directly in the CLIP folder, so that folder is the one to end with the sub-path.
  return DirectoryUtilities::removableDriveHasFilesContainingSubPath(drivePath, kClipFolderTail, true,
                                                                     QStringLiteral(".MP4"));
}

QStringList SonyXAVCSUtilities::orderVolumeVideoFiles(const QStringList& paths) const {
  // C0001, C0002, ...: the clip number.
  return FileUtilities::orderFilePathsByAscendingNumericValue(paths);
}

std::optional<QString> SonyXAVCSUtilities::xmlFileForPath(const QString& path) const {
  // Exactly <name>M01.XML: the look-up by "contains the clip name" of the
  // BPAV cards would give a clip A the sidecar of its neighbour AB here,
  // where every clip shares one folder.
  return fileNamed(parentFolderOf(path), clipNameOf(path) + QStringLiteral("M01.XML"));
}

// ------------------------------------------------------------ frame rate

bool SonyXAVCSUtilities::frameRateTextIsUsable(const std::optional<QString>& text) {
  return text && TextNumbers::leadingDecimal(*text).value_or(0.0) > 0;
}

std::optional<QString> SonyXAVCSUtilities::catalogueFileForVideoFile(const QString& path) {
  const std::optional<QString> m4root = m4rootFolderOf(path);
  if (!m4root) return std::nullopt;
  return fileNamed(*m4root, QStringLiteral("MEDIAPRO.XML"));
}

std::optional<QString> SonyXAVCSUtilities::catalogueFrameRateForVideoFile(const QString& path,
                                                                          const std::optional<QString>& umid) {
  const std::optional<QString> catalogue = catalogueFileForVideoFile(path);
  if (!catalogue) return std::nullopt;
  const std::optional<XmlDocument> document = XmlDocument::fromFile(*catalogue);
  if (!document) return std::nullopt;
  const QString fileName = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
  std::optional<QString> byName;
  std::optional<QString> byUmid;
  for (const XmlNode& node : document->nodesAfterRoot()) {
    if (!node.isElement() || localName(node) != QLatin1String("Material")) continue;
    const std::optional<QString> uri = node.attribute(QStringLiteral("uri"));
    const std::optional<QString> materialUmid = node.attribute(QStringLiteral("umid"));
    const std::optional<QString> fps = node.attribute(QStringLiteral("fps"));
    const QString materialFile = uri ? uri->mid(uri->lastIndexOf(QLatin1Char('/')) + 1) : QString();
    if (!byName && uri && materialFile.compare(fileName, Qt::CaseInsensitive) == 0) byName = fps;
    if (!byUmid && umid && !umid->isEmpty() && materialUmid && materialUmid->compare(*umid, Qt::CaseInsensitive) == 0) {
      byUmid = fps;
    }
  }
  if (frameRateTextIsUsable(byName)) return byName;
  if (frameRateTextIsUsable(byUmid)) return byUmid;
  return std::nullopt;
}

QString SonyXAVCSUtilities::framerateForVideoFile(const QString& path, uint32_t framerateType) const {
  if (framerateType != FramerateTypeVideo && framerateType != FramerateTypeTimecode) return defaultFrameRate();
  const std::optional<XmlDocument> sidecar = sidecarDocument(path);
  std::optional<QString> umid;
  if (sidecar) {
    if (framerateType == FramerateTypeTimecode) {
      const std::optional<QString> timecodeRate = valueOf(*sidecar, kTimecodeFpsItem);
      if (frameRateTextIsUsable(timecodeRate)) return *timecodeRate;
    }
    for (const SidecarItem* item : {&kFormatFpsItem, &kCaptureFpsItem}) {
      const std::optional<QString> rate = valueOf(*sidecar, *item);
      if (frameRateTextIsUsable(rate)) return *rate;
    }
    umid = valueOf(*sidecar, kUmidItem);
  }
  if (const std::optional<QString> catalogued = catalogueFrameRateForVideoFile(path, umid)) return *catalogued;
  return measuredFrameRate(path);
}

// --------------------------------------------------------------- posters

std::optional<QString> SonyXAVCSUtilities::thumbnailFileForVideoFile(const QString& path) {
  const std::optional<QString> m4root = m4rootFolderOf(path);
  if (!m4root) return std::nullopt;
  return fileNamed(*m4root + QStringLiteral("/THMBNL"), clipNameOf(path) + QStringLiteral("T01.JPG"));
}

QImage SonyXAVCSUtilities::thumbnailImageForVideoFile(const QString& path) {
  const std::optional<QString> thumbnail = thumbnailFileForVideoFile(path);
  if (!thumbnail) return {};
  const QFileInfo info(*thumbnail);
  if (info.size() <= 0 || info.size() > kMaximumThumbnailBytes) return {};
  QImageReader reader(*thumbnail);
  reader.setDecideFormatFromContent(true);
  const QSize size = reader.size();
  if (!size.isValid() || size.width() > kMaximumThumbnailSide || size.height() > kMaximumThumbnailSide) return {};
  QImage image = reader.read();
  if (image.isNull() || image.width() == 0 || image.height() == 0) return {};
  return image;
}

QImage SonyXAVCSUtilities::snapShotOfVideoFile(const QString& path, const QString& imageOutputDirectory) const {
  QImage thumbnail = thumbnailImageForVideoFile(path);
  if (!thumbnail.isNull()) return thumbnail;
  return SonyXDCAMUtilities::snapShotOfVideoFile(path, imageOutputDirectory);
}
