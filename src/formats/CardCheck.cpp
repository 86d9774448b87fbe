#include "formats/CardCheck.h"

#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <vector>

#include "base/ParallelFor.h"
#include "formats/AVCHDPlaylistIndex.h"
#include "formats/ClipFileCheck.h"
#include "formats/MediaProfileIndex.h"
#include "formats/P2CardIndex.h"
#include "util/DirectoryUtilities.h"

namespace {

enum class CardKind { P2, MediaProfile, AVCHD };

constexpr qsizetype kFilesPerRun = 64;
// The reads are short and mostly the kernel's: past a few workers their
// hand-over and the allocator's locks cost more than they save (measured on
// the 1,000-clip cards: 4 workers 54 ms, 8 workers 110 ms, 1 worker 79 ms).
constexpr int kMaximumWorkers = 4;

struct FoundCard {
  QString root;
  CardKind kind;
  MediaProfileIndex::Layout layout = MediaProfileIndex::Layout::BPAV;
  QString family;
};

QString parentOf(const QString& path) { return path.left(path.lastIndexOf(QLatin1Char('/'))); }

// The card a walked file shows, if any: a file of CONTENTS/{CLIP,VIDEO,AUDIO},
// a MEDIAPRO.XML of a known layout, a file of BDMV/{PLAYLIST,STREAM,CLIPINF}.
std::optional<FoundCard> cardShownBy(const QString& file) {
  const QString folder = parentOf(file);
  const QString folderName = folder.mid(folder.lastIndexOf(QLatin1Char('/')) + 1);
  const QString above = parentOf(folder);
  const QString aboveName = above.mid(above.lastIndexOf(QLatin1Char('/')) + 1);
  if (aboveName == QLatin1String("CONTENTS") &&
      (folderName == QLatin1String("CLIP") || folderName == QLatin1String("VIDEO") || folderName == QLatin1String("AUDIO"))) {
    return FoundCard{parentOf(above), CardKind::P2, {}, QStringLiteral("Panasonic P2")};
  }
  if (aboveName.compare(QLatin1String("BDMV"), Qt::CaseInsensitive) == 0 &&
      (folderName.compare(QLatin1String("PLAYLIST"), Qt::CaseInsensitive) == 0 ||
       folderName.compare(QLatin1String("STREAM"), Qt::CaseInsensitive) == 0 ||
       folderName.compare(QLatin1String("CLIPINF"), Qt::CaseInsensitive) == 0)) {
    QString family = QStringLiteral("Sony NXCAM AVCHD");
    const QString upper = above.toUpper();
    if (upper.endsWith(QLatin1String("/PRIVATE/AVCHD/BDMV"))) {
      const QString avchd = parentOf(above);
      family = QFileInfo(avchd + QStringLiteral("/CANON")).isDir() ? QStringLiteral("Canon AVCHD")
                                                                    : QStringLiteral("Panasonic AVCHD");
    }
    return FoundCard{above, CardKind::AVCHD, {}, family};
  }
  if (file.mid(file.lastIndexOf(QLatin1Char('/')) + 1) == QLatin1String("MEDIAPRO.XML")) {
    if (folderName == QLatin1String("BPAV")) {
      const bool jvc = folder.endsWith(QLatin1String("/PRIVATE/JVC/BPAV"));
      return FoundCard{folder, CardKind::MediaProfile, MediaProfileIndex::Layout::BPAV,
                       jvc ? QStringLiteral("JVC-MP4") : QStringLiteral("Sony XDCAM EX")};
    }
    if (folderName == QLatin1String("M4ROOT")) {
      return FoundCard{folder, CardKind::MediaProfile, MediaProfileIndex::Layout::M4ROOT, QStringLiteral("Sony XAVC S")};
    }
    if (QFileInfo(folder + QStringLiteral("/Clip")).isDir()) {
      return FoundCard{folder, CardKind::MediaProfile, MediaProfileIndex::Layout::ProfessionalDisc,
                       QStringLiteral("Sony XDCAM HD")};
    }
  }
  return std::nullopt;
}

bool isInside(const QString& file, const QString& folder) {
  return file.size() > folder.size() && file.startsWith(folder) && file.at(folder.size()) == QLatin1Char('/');
}

}  // namespace

QList<CardCheckReport> CardCheck::checkPath(const QString& path, bool recursive, int workers) {
  // The import's walk: every visible file (the clips' neighbours too).
  const QFileInfo info(path);
  if (!info.exists()) return {};
  return checkFiles(path, info.isDir() ? DirectoryUtilities::sourceFilesAtDirectory(path, recursive) : QStringList{path},
                    workers);
}

QList<CardCheckReport> CardCheck::checkFiles(const QString& path, const QStringList& files, int workers) {
  workers = std::min(workers, kMaximumWorkers);
  QList<FoundCard> cards;
  QHash<QString, qsizetype> cardAt;
  QStringList clipFiles;
  for (const QString& file : files) {
    if (ClipFileCheck::isClipFileName(file)) clipFiles.append(file);
    const std::optional<FoundCard> card = cardShownBy(file);
    if (!card || cardAt.contains(card->root) || !(card->root == path || isInside(card->root, path))) continue;
    cardAt.insert(card->root, cards.size());
    cards.append(*card);
  }

  // Cards one after the other; a P2 card reads its clip files on the workers.
  QList<CardCheckReport> reports(cards.size());
  ParallelFor::run(cards.size(), 0, [&](qsizetype i) {
    const FoundCard& card = cards.at(i);
    switch (card.kind) {
      case CardKind::P2: reports[i] = P2CardIndex::check(card.root, workers); break;
      case CardKind::MediaProfile: reports[i] = MediaProfileIndex::check(card.root, card.layout, card.family); break;
      case CardKind::AVCHD: reports[i] = AVCHDPlaylistIndex::check(card.root, card.family); break;
    }
  });

  // Each file's check is a few small reads: the workers take them in runs,
  // which keeps their hand-over from costing more than the reads.
  std::vector<QList<CardFinding>> fileFindings(clipFiles.size());
  const qsizetype runs = (clipFiles.size() + kFilesPerRun - 1) / kFilesPerRun;
  ParallelFor::run(runs, workers, [&](qsizetype run) {
    const qsizetype end = std::min(clipFiles.size(), (run + 1) * kFilesPerRun);
    for (qsizetype i = run * kFilesPerRun; i < end; ++i) fileFindings[i] = ClipFileCheck::check(clipFiles.at(i));
  });

  CardCheckReport loose;
  loose.root = path;
  loose.family = QStringLiteral("Clip files");
  loose.index = QStringLiteral("each file's own header");
  for (qsizetype i = 0; i < clipFiles.size(); ++i) {
    // The innermost card holding the file, else the loose files.
    CardCheckReport* owner = nullptr;
    for (CardCheckReport& report : reports) {
      if (isInside(clipFiles.at(i), report.root) && (!owner || report.root.size() > owner->root.size())) owner = &report;
    }
    if (!owner) {
      owner = &loose;
      ++loose.clips;
    }
    owner->findings += fileFindings[i];
  }
  if (loose.clips > 0) reports.append(loose);
  return reports;
}
