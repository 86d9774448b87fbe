#include "formats/MediaProfileIndex.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include "formats/CardFolder.h"
#include "formats/XmlUtilities.h"

namespace {

using Kind = CardFinding::Kind;

QString localName(const XmlNode& node) {
  const QString name = node.name();
  return name.mid(name.indexOf(QLatin1Char(':')) + 1);
}

// The file a uri names inside the folder; none for one that leaves it.
std::optional<QString> resolve(const QString& folder, const QString& uri) {
  if (uri.isEmpty() || uri.startsWith(QLatin1Char('/')) || uri.contains(QLatin1String("://"))) return std::nullopt;
  const QString path = QDir::cleanPath(folder + QLatin1Char('/') + uri);
  if (!path.startsWith(folder + QLatin1Char('/'))) return std::nullopt;
  return path;
}

// Whether a regular file is there, without regard to letter case in its name.
bool filePresent(const QString& path) {
  const QFileInfo info(path);
  if (info.isFile() && !info.isSymLink()) return true;
  return CardFolder(info.path()).file(info.fileName()).has_value();
}

QString sidecarFor(const QString& clip) {
  const QFileInfo info(clip);
  return info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral("M01.XML");
}

QStringList clipFilesOnCard(const QString& folder, MediaProfileIndex::Layout layout) {
  using Layout = MediaProfileIndex::Layout;
  if (layout == Layout::BPAV) {
    const CardFolder clpr(folder + QStringLiteral("/CLPR"));
    QStringList files;
    for (const QString& clip : clpr.folders()) {
      files += CardFolder(clpr.path() + QLatin1Char('/') + clip).filesEndingWith(QStringLiteral(".MP4"));
    }
    return files;
  }
  if (layout == Layout::M4ROOT) return CardFolder(folder + QStringLiteral("/CLIP")).filesEndingWith(QStringLiteral(".MP4"));
  return CardFolder(folder + QStringLiteral("/Clip")).filesEndingWith(QStringLiteral(".MXF"));
}

}  // namespace

CardCheckReport MediaProfileIndex::check(const QString& folder, Layout layout, const QString& family) {
  CardCheckReport report;
  report.root = folder;
  report.family = family;
  report.index = QStringLiteral("MEDIAPRO.XML");
  const QString indexFile = folder + QStringLiteral("/MEDIAPRO.XML");
  const std::optional<XmlDocument> document = XmlDocument::fromFile(indexFile);
  if (!document) {
    report.findings.append({Kind::UnreadableIndex, indexFile, QStringLiteral("the card's list of its clips"),
                            QStringLiteral("not a readable XML file")});
    return report;
  }
  QSet<QString> named;  // upper-case paths of the clip files the index names
  auto expect = [&](const QString& path, const QString& clip, const QString& says) {
    if (!filePresent(path)) report.findings.append({Kind::MissingEssence, path, says, QStringLiteral("no such file"), clip});
  };
  for (const XmlNode& material : document->nodesAfterRoot()) {
    if (!material.isElement() || localName(material) != QLatin1String("Material")) continue;
    const QString uri = material.attribute(QStringLiteral("uri")).value_or(QString());
    const std::optional<QString> clip = resolve(folder, uri);
    if (!clip) {
      report.findings.append({Kind::UnreadableIndex, indexFile, QStringLiteral("a Material naming a clip on the card"),
                              QStringLiteral("the uri \"%1\"").arg(uri)});
      continue;
    }
    ++report.clips;
    named.insert(clip->toUpper());
    const QString says = QStringLiteral("MEDIAPRO.XML names %1").arg(uri);
    if (!filePresent(*clip)) {
      report.findings.append({Kind::MissingClip, *clip, says, QStringLiteral("no such file")});
      continue;
    }
    QSet<QString> expected;
    for (const XmlNode& child : material.children()) {
      if (!child.isElement()) continue;
      const QString name = localName(child);
      const bool sidecar = name == QLatin1String("RelevantInfo") &&
                           child.attribute(QStringLiteral("type")).value_or(QString()).compare(
                               QLatin1String("XML"), Qt::CaseInsensitive) == 0;
      if (!sidecar && name != QLatin1String("Proxy")) continue;
      const QString childUri = child.attribute(QStringLiteral("uri")).value_or(QString());
      const std::optional<QString> path = resolve(folder, childUri);
      if (!path) continue;
      expected.insert(path->toUpper());
      expect(*path, *clip, QStringLiteral("MEDIAPRO.XML names %1 for %2").arg(childUri, QFileInfo(*clip).fileName()));
    }
    const QString sidecar = sidecarFor(*clip);
    if (!expected.contains(sidecar.toUpper())) {
      expect(sidecar, *clip,
             QStringLiteral("%1 is listed in MEDIAPRO.XML; its sidecar is %2")
                 .arg(QFileInfo(*clip).fileName(), QFileInfo(sidecar).fileName()));
    }
  }
  for (const QString& clip : clipFilesOnCard(folder, layout)) {
    if (named.contains(clip.toUpper())) continue;
    report.findings.append({Kind::Orphan, clip, QStringLiteral("MEDIAPRO.XML names no such clip"),
                            QStringLiteral("a clip file the card's index does not list")});
  }
  return report;
}
