#include "formats/P2CardIndex.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <vector>

#include "base/ParallelFor.h"
#include "formats/CardFolder.h"
#include "formats/XmlUtilities.h"

namespace {

using Kind = CardFinding::Kind;

QString localName(const XmlNode& node) {
  const QString name = node.name();
  return name.mid(name.indexOf(QLatin1Char(':')) + 1);
}

QString stemOf(const QString& path) {
  const QString name = QFileInfo(path).fileName();
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return (dot > 0 ? name.left(dot) : name).toUpper();
}

struct ClipEntry {
  QString name;
  bool hasVideo = false;
  int audioChannels = 0;
};

// The clip's own name and what its essence list holds; none when the file
// is not a clip file the check can read.
std::optional<ClipEntry> readClipFile(const QString& path) {
  const std::optional<XmlDocument> document = XmlDocument::fromFile(path);
  if (!document) return std::nullopt;
  ClipEntry entry;
  bool inEssenceList = false;
  XmlNode essenceList;
  for (const XmlNode& node : document->nodesAfterRoot()) {
    if (!node.isElement()) continue;
    const QString name = localName(node);
    if (name == QLatin1String("ClipName") && entry.name.isEmpty() &&
        localName(node.parent()) == QLatin1String("ClipContent")) {
      entry.name = node.stringValue().trimmed();
    } else if (name == QLatin1String("EssenceList") && !inEssenceList) {
      inEssenceList = true;
      essenceList = node;
    }
  }
  if (!inEssenceList) return std::nullopt;
  for (const XmlNode& child : essenceList.children()) {
    if (!child.isElement()) continue;
    if (localName(child) == QLatin1String("Video")) entry.hasVideo = true;
    if (localName(child) == QLatin1String("Audio")) ++entry.audioChannels;
  }
  if (entry.name.isEmpty()) entry.name = stemOf(path);
  return entry;
}

}  // namespace

CardCheckReport P2CardIndex::check(const QString& root, int workers) {
  CardCheckReport report;
  report.root = root;
  report.family = QStringLiteral("Panasonic P2");
  report.index = QStringLiteral("CONTENTS/CLIP/*.XML");
  const QString contents = root + QStringLiteral("/CONTENTS");
  const CardFolder clips(contents + QStringLiteral("/CLIP"));
  const CardFolder video(contents + QStringLiteral("/VIDEO"));
  const CardFolder audio(contents + QStringLiteral("/AUDIO"));

  QHash<QString, int> channelsOfClip;  // upper-case clip name -> sound channels named
  QSet<QString> picturesNamed;
  const QStringList clipFiles = clips.filesEndingWith(QStringLiteral(".XML"));
  std::vector<std::optional<ClipEntry>> entries(clipFiles.size());
  // In runs of clip files: each parse is short, the workers' hand-over is not free.
  constexpr qsizetype kPerRun = 32;
  ParallelFor::run((clipFiles.size() + kPerRun - 1) / kPerRun, workers, [&](qsizetype run) {
    const qsizetype end = std::min(clipFiles.size(), (run + 1) * kPerRun);
    for (qsizetype i = run * kPerRun; i < end; ++i) entries[i] = readClipFile(clipFiles.at(i));
  });
  for (qsizetype i = 0; i < clipFiles.size(); ++i) {
    const QString& clipFile = clipFiles.at(i);
    const std::optional<ClipEntry>& entry = entries[i];
    if (!entry) {
      report.findings.append({Kind::UnreadableIndex, clipFile, QStringLiteral("a P2 clip file with its essence list"),
                              QStringLiteral("no readable essence list")});
      continue;
    }
    ++report.clips;
    const QString upper = entry->name.toUpper();
    channelsOfClip.insert(upper, entry->audioChannels);
    const QString shown = QFileInfo(clipFile).fileName();
    if (entry->hasVideo) {
      picturesNamed.insert(upper);
      const QString picture = entry->name + QStringLiteral(".MXF");
      if (!video.file(picture)) {
        report.findings.append({Kind::MissingClip, contents + QStringLiteral("/VIDEO/") + picture,
                                QStringLiteral("CLIP/%1 names its picture file VIDEO/%2").arg(shown, picture),
                                QStringLiteral("no such file")});
      }
    }
    for (int channel = 0; channel < entry->audioChannels; ++channel) {
      const QString sound = QStringLiteral("%1%2.MXF").arg(entry->name).arg(channel, 2, 10, QLatin1Char('0'));
      if (!audio.file(sound)) {
        report.findings.append({Kind::MissingEssence, contents + QStringLiteral("/AUDIO/") + sound,
                                QStringLiteral("CLIP/%1 names %2 sound channels; channel %3 is AUDIO/%4")
                                    .arg(shown)
                                    .arg(entry->audioChannels)
                                    .arg(channel + 1)
                                    .arg(sound),
                                QStringLiteral("no such file"), contents + QStringLiteral("/VIDEO/") + entry->name + QStringLiteral(".MXF")});
      }
    }
  }
  for (const QString& picture : video.filesEndingWith(QStringLiteral(".MXF"))) {
    if (picturesNamed.contains(stemOf(picture))) continue;
    report.findings.append({Kind::Orphan, picture, QStringLiteral("no file in CONTENTS/CLIP names this picture file"),
                            QStringLiteral("a picture file without its clip file")});
  }
  for (const QString& sound : audio.filesEndingWith(QStringLiteral(".MXF"))) {
    const QString stem = stemOf(sound);
    bool numbered = false;
    const int channel = stem.right(2).toInt(&numbered);
    const auto clip = channelsOfClip.constFind(stem.left(stem.size() - 2));
    if (numbered && stem.size() > 2 && clip != channelsOfClip.constEnd() && channel < *clip) continue;
    const QString says = clip == channelsOfClip.constEnd()
                             ? QStringLiteral("no file in CONTENTS/CLIP names this sound file")
                             : QStringLiteral("its clip file names %1 sound channels").arg(*clip);
    report.findings.append({Kind::Orphan, sound, says, QStringLiteral("a sound file no clip plays")});
  }
  return report;
}
