#include "formats/CanonXFUtilities.h"

#include <QDir>
#include <QFileInfo>

#include "formats/XmlUtilities.h"
#include "timecode/TimecodeUtilities.h"
#include "util/FileUtilities.h"

namespace {

QString parentFolder(const QString& path) { return path.left(std::max<qsizetype>(0, path.lastIndexOf(QLatin1Char('/')))); }

}  // namespace

std::unique_ptr<VolumeUtilities> CanonXFUtilities::utility() { return std::make_unique<CanonXFUtilities>(); }

QString CanonXFUtilities::volumeTitle() const { return QStringLiteral("Canon XF"); }

std::optional<QString> CanonXFUtilities::rootOfUniquePathIdenifier() const { return QStringLiteral("CONTENTS"); }

bool CanonXFUtilities::filePathMatchesVolumeStructure(const QString& path) const {
  const QString upper = path.toUpper();
  if (!upper.contains(QLatin1String("/CONTENTS/CLIPS")) || !upper.endsWith(QLatin1String(".MXF"))) return false;
  // "XF" in the name itself: every ".MXF" extension holds those letters.
  const QString name = QFileInfo(upper).fileName();
  return name.left(name.size() - 4).contains(QLatin1String("XF"));
}

bool CanonXFUtilities::claimsWithWindows(const QString& path, const MXFHeaderWindows&) const {
  return filePathMatchesVolumeStructure(path);
}

std::optional<QString> CanonXFUtilities::dataFilePathForVideoFile(const QString& path) const {
  const QString folder = parentFolder(path);
  const QString clipName = QFileInfo(path).fileName();
  const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
  for (const QString& entry : entries) {
    if (entry == clipName || !entry.toUpper().endsWith(QLatin1String(".XML"))) continue;
    if (clipName.contains(QFileInfo(entry).completeBaseName())) return folder + QLatin1Char('/') + entry;
  }
  return std::nullopt;
}

QStringList CanonXFUtilities::orderVolumeVideoFiles(const QStringList& paths) const {
  return FileUtilities::orderFilePathsByAscendingNumericValue(paths);
}

bool CanonXFUtilities::filesArePartOfTheSameVolume(const QString& path1, const QString& path2) const {
  return volumePartnerIdentifierForFilePath(path1) == volumePartnerIdentifierForFilePath(path2);
}

QString CanonXFUtilities::volumePartnerIdentifierForFilePath(const QString& path) const {
  // CONTENTS/CLIPS001/<clip>/<clip>01.MXF belongs to the CLIPS001 folder.
  return parentFolder(parentFolder(path));
}

QList<TimecodeSource> CanonXFUtilities::timecodeSourcesForVideoFile(const QString& path) const {
  const std::optional<QString> sidecar = dataFilePathForVideoFile(path);
  if (!sidecar) return {};
  const std::optional<XmlNode> node = XmlUtilities::nodeWithName(QStringLiteral("StartTimecode"), *sidecar);
  const QString timecode = node ? node->stringValue().trimmed() : QString();
  if (!TimecodeUtilities::isValidTimeCode(timecode)) return {};
  TimecodeSource source;
  source.kind = TimecodeSource::Kind::Sidecar;
  source.detail = QStringLiteral("StartTimecode");
  source.origin = *sidecar;
  source.timecode = timecode;
  source.dropFrame = TimecodeUtilities::timecodeHasDropFrameIndicator(timecode);
  return {source};
}
