#include "library/PosterStore.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cstring>
#include <memory>
#include <vector>

#include "base/Diagnostics.h"
#include "base/ParallelFor.h"
#include "base/ReplacementFile.h"
#include "base/UserDefaults.h"
#include "colour/CaptureEncoding.h"
#include "colour/ViewTransform.h"
#include "formats/HDUtilities.h"
#include "library/FenloPreferences.h"
#include "library/PathText.h"
#include "platform/SafeFolder.h"
#include "util/BRNImageUtility.h"
#include "util/FileUtilities.h"
#include "util/ImageFiles.h"

const QString PosterStore::kImageLedgerName = QStringLiteral(".fenlo-images");
const QString PosterStore::kImageExtension = QStringLiteral("png");

namespace {

// The ledger: one line per image written, "name<TAB>identity" where the
// identity is the file's inode, size and modification time. A name whose file
// differs in any of them now was replaced or rewritten by someone else and is
// not ours any more.
using Ledger = QHash<QString, QByteArray>;

Ledger readLedger(const QString& folder) {
  QFile file(PathText::join(folder, PosterStore::kImageLedgerName));
  Ledger entries;
  if (!file.open(QIODevice::ReadOnly)) return entries;
  for (const QByteArray& line : file.readAll().split('\n')) {
    const qsizetype tab = line.lastIndexOf('\t');
    if (tab <= 0) continue;
    entries.insert(QString::fromUtf8(line.left(tab)), line.mid(tab + 1));
  }
  return entries;
}

// The whole file through the one atomic writer. A new file gets the mode
// the process's umask gives (the temporary file is private until then).
bool writeWholeFile(const QString& path, const QByteArray& bytes, bool replace) {
  ReplacementFile replacement(path);
  if (!replacement.isReserved()) return false;
  QFile file(replacement.path());
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) return false;
  file.close();
  if (!QFileInfo::exists(path)) {
    const int mode = SafeFolder::newFileMode();
    QFile::Permissions permissions;
    if (mode & 0400) permissions |= QFile::ReadOwner | QFile::ReadUser;
    if (mode & 0200) permissions |= QFile::WriteOwner | QFile::WriteUser;
    if (mode & 0040) permissions |= QFile::ReadGroup;
    if (mode & 0020) permissions |= QFile::WriteGroup;
    if (mode & 0004) permissions |= QFile::ReadOther;
    if (mode & 0002) permissions |= QFile::WriteOther;
    file.setPermissions(permissions);
  }
  return replacement.commit(replace);
}

void rewriteLedger(const QString& folder, const Ledger& entries) {
  QByteArray text;
  for (auto it = entries.cbegin(); it != entries.cend(); ++it) text += it.key().toUtf8() + '\t' + it.value() + '\n';
  writeWholeFile(PathText::join(folder, PosterStore::kImageLedgerName), text, true);
}

// The first bytes carry an image signature this program writes or wrote.
bool holdsImage(const SafeFolder& folder, const QString& name) {
  const QByteArray head = folder.head(name, 8);
  if (head.size() < 4) return false;
  return head.startsWith("\x89PNG") || head.startsWith(QByteArray("II\x2A\x00", 4)) ||
         head.startsWith(QByteArray("MM\x00\x2A", 4)) || head.startsWith("\xFF\xD8\xFF");
}

// Ours: the ledger's identity, a plain file, an image signature.
bool isOurImage(const SafeFolder& folder, const QString& name, const Ledger& ledger) {
  const auto it = ledger.constFind(name);
  return it != ledger.constEnd() && folder.regularFileIdentity(name) == it.value() && holdsImage(folder, name);
}

}  // namespace

PosterStore::PosterStore(UserDefaults& store, QString bundlePath, QString temporaryRoot, IconSource icons)
    : store_(store), bundlePath_(std::move(bundlePath)), temporaryRoot_(std::move(temporaryRoot)), icons_(std::move(icons)) {}

QString PosterStore::thumbnailsFolder() const { return store_.stringForKey(FenloPreferences::kThumbnailsFolder); }

QString PosterStore::oldImagesFolder() const { return QStringLiteral("%1/GroupImages").arg(bundlePath_); }

void PosterStore::createTempDirectory() {
  const QString user = PathText::lastPathComponent(QDir::homePath());
  tempDirectory_ = SafeFolder::makePrivateFolder(temporaryRoot_, QStringLiteral("Fenlo-%1").arg(user));
  const QString thumbnails = thumbnailsFolder();
  if (!thumbnails.isEmpty() && !QFileInfo::exists(thumbnails)) QDir().mkpath(thumbnails);
}

QString PosterStore::tempDirectory() const { return tempDirectory_; }

QImage PosterStore::fileIconImage(const QString& path) const {
  if (!icons_ || !QFileInfo::exists(path)) return {};
  return icons_(path);
}

QImage PosterStore::posterImageForMoviePath(const QString& moviePath) const {
  QImage frame;
  std::shared_ptr<const ViewLut> view;
  if (std::unique_ptr<VolumeUtilities> recogniser = HDUtilities::utilityForFilePath(moviePath)) {
    frame = recogniser->snapShotOfVideoFile(moviePath, thumbnailsFolder());
    if (!frame.isNull()) {
      const CaptureColour colour = recogniser->captureColourForVideoFile(moviePath);
      view = ViewTransform::lutFor(CaptureEncoding::fromTexts(colour.gamma, colour.gamut));
    }
  }
  if (frame.isNull()) frame = fileIconImage(moviePath);
  if (frame.isNull()) return {};
  // The picture keeps its shape inside the poster: a tall phone clip or a
  // wide scope frame gets bars rather than being stretched to 16:9.
  const std::optional<QImage> scaled = BRNImageUtility::fitImageToDimensions(frame, kPosterWidth, kPosterHeight);
  if (!scaled || scaled->isNull()) return fileIconImage(moviePath);
  // A log or HDR frame is shown as it will be graded; the table is applied
  // after scaling, on the poster's pixels rather than the whole frame's.
  if (view) return view->applyTo(*scaled);
  return *scaled;
}

QByteArray PosterStore::encodeImage(const QImage& image) {
  // Lossless, and read back by content whatever the file's name says.
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // Quality 80 is zlib's fastest level: posters are small, and the default
  // level spends most of an import's processor time compressing them.
  if (!image.save(&buffer, "PNG", 80)) return {};
  return bytes;
}

void PosterStore::recordWrittenImage(const QString& path) {
  const QByteArray identity = SafeFolder::identityOfRegularFile(path);
  if (identity.isEmpty()) return;
  QFile ledger(PathText::join(QFileInfo(path).path(), kImageLedgerName));
  if (ledger.open(QIODevice::WriteOnly | QIODevice::Append))
    ledger.write(QFileInfo(path).fileName().toUtf8() + '\t' + identity + '\n');
}

QString PosterStore::imageFileName(const QString& name) {
  // 255 bytes per name, less the extension and room for a "-NNNNN" variant.
  constexpr qsizetype kMaxBaseBytes = 255 - 4 - 10;
  QString base = name;
  while (base.toUtf8().size() > kMaxBaseBytes) base.chop(base.size() >= 2 && base.at(base.size() - 1).isLowSurrogate() ? 2 : 1);
  return base + QLatin1Char('.') + kImageExtension;
}

QString PosterStore::writeImageFile(const QString& name, const QByteArray& encoded) {
  if (encoded.isEmpty()) return QString("");
  const QString folder = thumbnailsFolder();
  std::lock_guard<std::recursive_mutex> locker(lockImages_);
  const QString path = FileUtilities::ensureFilePathDoesNotExist(PathText::join(folder, imageFileName(name)));
  // Never over a file that appeared meanwhile: the folder may hold the user's own.
  if (!writeWholeFile(path, encoded, false)) return QString("");
  if (!QFileInfo::exists(path)) return QString("");
  recordWrittenImage(path);
  return path;
}

QString PosterStore::writeMoviePosterToDiskForMoviePath(const QString& moviePath) {
  const QImage poster = posterImageForMoviePath(moviePath);
  if (poster.isNull()) return QString("");
  return writeImageFile(PathText::lastPathComponent(moviePath), encodeImage(poster));
}

QImage PosterStore::imageForGroup(const MovieGroupPtr& group) {
  if (!group) return {};
  const QString root = group->rootPath();
  if (QFileInfo(root).isDir()) {
    const QImage icon = fileIconImage(root);
    if (!icon.isNull()) return icon;
    const MovieThumbnailList movies = group->groupMovies();
    if (movies.isEmpty() || movies.first()->imagePath().isEmpty()) return {};
    return ImageFiles::read(movies.first()->imagePath());
  }
  const QString poster = writeMoviePosterToDiskForMoviePath(root);
  if (!poster.isEmpty()) {
    const QImage image = ImageFiles::read(poster);
    if (!image.isNull()) return image;
  }
  return fileIconImage(root);
}

void PosterStore::createImageForGroup(const MovieGroupPtr& group) {
  const QImage image = imageForGroup(group);
  if (image.isNull()) return;
  const QString path = writeImageFile(group->groupTitle(), encodeImage(image));
  if (!path.isEmpty()) group->setGroupImagePath(path);
}

MovieThumbnailList PosterStore::thumbnailsForMoviePaths(const QStringList& paths, int workers,
                                                        const std::function<bool()>& stopped) {
  // Frames are grabbed, scaled and encoded on every worker; the files are
  // then named and written in list order, so name clashes resolve as they
  // would one by one (the first A001.MOV keeps the plain name).
  const qsizetype count = paths.size();
  std::vector<QImage> posters(static_cast<size_t>(count));
  ParallelFor::run(count, std::max(1, workers), [&](qsizetype i) { posters[size_t(i)] = posterImageForMoviePath(paths[i]); },
                   {}, stopped);
  MovieThumbnailList thumbnails;
  thumbnails.reserve(count);
  for (qsizetype i = 0; i < count && !(stopped && stopped()); ++i) {
    const QImage& poster = posters[size_t(i)];
    const QString written =
        poster.isNull() ? QString("") : writeImageFile(PathText::lastPathComponent(paths[i]), encodeImage(poster));
    thumbnails.append(MovieThumbnail::create(written, paths[i]));
  }
  return thumbnails;
}

void PosterStore::ensureThumbnailFolderExists() {
  const QString folder = thumbnailsFolder();
  if (folder.isEmpty()) return;
  if (!QFileInfo::exists(folder)) QDir().mkpath(folder);
  const QString old = oldImagesFolder();
  const QFileInfo oldInfo(old);
  if (!oldInfo.isDir() || oldInfo.isSymLink()) return;
  std::lock_guard<std::recursive_mutex> locker(lockImages_);
  const QStringList names = QDir(old).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QString& name : names) {
    const QString target = PathText::join(folder, name);
    // rename never replaces here: an existing name keeps its file.
    if (QFileInfo::exists(target) || !QFile::rename(PathText::join(old, name), target)) continue;
    if (QFileInfo(target).isFile()) recordWrittenImage(target);
  }
  QDir(old).removeRecursively();
}

void PosterStore::removeUnusedImages(const QSet<QString>& inUse) {
  const QString temp = tempDirectory();
  if (temp.isEmpty() || !QFileInfo(temp).isDir()) return;
  {
    // Nobody else writes into the private temporary folder.
    SafeFolder folder(temp);
    if (folder.isOpen()) {
      for (const QString& name : folder.entryNames())
        if (!inUse.contains(PathText::join(temp, name)) && !folder.regularFileIdentity(name).isEmpty()) folder.removeFile(name);
    }
  }

  const QString thumbnails = thumbnailsFolder();
  std::lock_guard<std::recursive_mutex> locker(lockImages_);
  SafeFolder folder(thumbnails);
  if (!folder.isOpen()) return;
  const Ledger ledger = readLedger(thumbnails);
  Ledger kept;
  int removed = 0;
  for (auto it = ledger.cbegin(); it != ledger.cend(); ++it) {
    const QString& name = it.key();
    if (!isOurImage(folder, name, ledger)) continue;  // gone, replaced or no longer a plain image: forget it
    if (inUse.contains(PathText::join(thumbnails, name)) || !folder.removeFile(name)) {
      kept.insert(name, it.value());
      continue;
    }
    ++removed;
  }
  rewriteLedger(thumbnails, kept);
  if (removed > 0) Diagnostics::log(QStringLiteral("removed %1 unused images from %2").arg(removed).arg(thumbnails));
}

int PosterStore::removeWrittenImages(const QStringList& paths) {
  const QString folderPath = thumbnailsFolder();
  std::lock_guard<std::recursive_mutex> locker(lockImages_);
  SafeFolder folder(folderPath);
  if (!folder.isOpen()) return 0;
  const Ledger ledger = readLedger(folderPath);
  int removed = 0;
  for (const QString& path : paths) {
    const QFileInfo info(path);
    if (path.isEmpty() || info.path() != folderPath) continue;
    if (isOurImage(folder, info.fileName(), ledger) && folder.removeFile(info.fileName())) ++removed;
  }
  return removed;
}
