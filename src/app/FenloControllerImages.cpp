// Posters, group images, the thumbnails folder and its clean-up at start.
//
// The thumbnails folder is a setting and may point at a folder that also
// holds the user's own files. Every image this program writes there is named
// in a ledger file in that folder, and the clean-up deletes only regular
// image files named in the ledger: never a folder, never through a link,
// never a file it did not write.
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QMimeDatabase>
#include <QSaveFile>
#include <QHash>
#include <QSet>

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/FenloController.h"
#include "app/FenloPreferences.h"
#include "app/PathText.h"
#include "formats/HDUtilities.h"
#include "base/Diagnostics.h"
#include "base/MainThread.h"
#include "base/UserDefaults.h"
#include "ui/ImageFiles.h"
#include "util/BRNImageUtility.h"
#include "util/FileUtilities.h"

const QString FenloController::kImageLedgerName = QStringLiteral(".fenlo-images");

namespace {

constexpr int kPosterWidth = 256;
constexpr int kPosterHeight = 144;

// The ledger: one line per image written, "name<TAB>identity" where the
// identity is the file's inode, size and modification time. A name whose file
// differs in any of them now was replaced or rewritten by someone else and is
// not ours any more.
using Ledger = QHash<QString, QByteArray>;

QByteArray fileIdentity(const struct stat& info) {
  return QByteArray::number(quint64(info.st_ino)) + ':' + QByteArray::number(qint64(info.st_size)) + ':' +
         QByteArray::number(qint64(info.st_mtim.tv_sec)) + '.' + QByteArray::number(qint64(info.st_mtim.tv_nsec));
}

Ledger readLedger(const QString& folder) {
  QFile file(PathText::join(folder, FenloController::kImageLedgerName));
  Ledger entries;
  if (!file.open(QIODevice::ReadOnly)) return entries;
  for (const QByteArray& line : file.readAll().split('\n')) {
    const qsizetype tab = line.lastIndexOf('\t');
    if (tab <= 0) continue;
    entries.insert(QString::fromUtf8(line.left(tab)), line.mid(tab + 1));
  }
  return entries;
}

void rewriteLedger(const QString& folder, const Ledger& entries) {
  QSaveFile file(PathText::join(folder, FenloController::kImageLedgerName));
  if (!file.open(QIODevice::WriteOnly)) return;
  for (auto it = entries.cbegin(); it != entries.cend(); ++it)
    file.write(it.key().toUtf8() + '\t' + it.value() + '\n');
  file.commit();
}

// An open folder: entries are examined and removed relative to it, so a
// folder swapped for a link meanwhile cannot redirect a removal.
class FolderHandle {
 public:
  explicit FolderHandle(const QString& path)
      : fd_(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  ~FolderHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderHandle(const FolderHandle&) = delete;
  FolderHandle& operator=(const FolderHandle&) = delete;
  bool isOpen() const { return fd_ >= 0; }

  QStringList entryNames() const {
    QStringList names;
    const int copy = ::dup(fd_);
    if (copy < 0) return names;
    DIR* dir = ::fdopendir(copy);
    if (dir == nullptr) {
      ::close(copy);
      return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
      const QString name = QFile::decodeName(entry->d_name);
      if (name != QLatin1String(".") && name != QLatin1String("..")) names.append(name);
    }
    ::closedir(dir);
    return names;
  }

  // The identity of a regular file (not a link, not a folder) directly in
  // this folder; empty for anything else.
  QByteArray regularFileIdentity(const QString& name) const {
    struct stat info {};
    if (name.isEmpty() || name.contains(QLatin1Char('/')) ||
        ::fstatat(fd_, QFile::encodeName(name).constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
      return {};
    return fileIdentity(info);
  }

  // Ours: the ledger's inode, a plain file, an image signature.
  bool isOurImage(const QString& name, const Ledger& ledger) const {
    const auto it = ledger.constFind(name);
    return it != ledger.constEnd() && regularFileIdentity(name) == it.value() && holdsImage(name);
  }

  // The first bytes carry an image signature this program writes or wrote.
  bool holdsImage(const QString& name) const {
    const int file = ::openat(fd_, QFile::encodeName(name).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (file < 0) return false;
    unsigned char head[8] = {};
    const ssize_t got = ::read(file, head, sizeof head);
    ::close(file);
    if (got < 4) return false;
    static const unsigned char png[] = {0x89, 'P', 'N', 'G'};
    static const unsigned char tiffLittle[] = {'I', 'I', 0x2A, 0x00};
    static const unsigned char tiffBig[] = {'M', 'M', 0x00, 0x2A};
    static const unsigned char jpeg[] = {0xFF, 0xD8, 0xFF};
    return std::memcmp(head, png, 4) == 0 || std::memcmp(head, tiffLittle, 4) == 0 ||
           std::memcmp(head, tiffBig, 4) == 0 || std::memcmp(head, jpeg, 3) == 0;
  }

  bool removeFile(const QString& name) const {
    return ::unlinkat(fd_, QFile::encodeName(name).constData(), 0) == 0;
  }

 private:
  int fd_;
};

}  // namespace

QString FenloController::thumbnailsFolder() const { return userDefaults_->stringForKey(FenloPreferences::kThumbnailsFolder); }

QString FenloController::oldImagesFolder() const { return QStringLiteral("%1/GroupImages").arg(options_.bundlePath); }

QImage FenloController::fileIconImage(const QString& path) const {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr || !QFileInfo::exists(path)) return {};
  // The type look-up is thread-safe and slow the first time (it loads the
  // type database): done here, it keeps that load off the main thread, where
  // icons and pixmaps must be made.
  QMimeDatabase().mimeTypeForFile(path);
  return MainThread::runAndWait([path] {
    const QIcon icon = QFileIconProvider().icon(QFileInfo(path));
    if (icon.isNull()) return QImage();
    return icon.pixmap(QSize(kPosterWidth, kPosterHeight)).toImage();
  });
}

QImage FenloController::posterImageForMoviePath(const QString& moviePath) const {
  QImage frame;
  if (std::unique_ptr<VolumeUtilities> recogniser = HDUtilities::utilityForFilePath(moviePath))
    frame = recogniser->snapShotOfVideoFile(moviePath, thumbnailsFolder());
  if (frame.isNull()) frame = fileIconImage(moviePath);
  if (frame.isNull()) return {};
  const std::optional<QImage> scaled = BRNImageUtility::cropImageToDimensions(frame, kPosterWidth, kPosterHeight);
  if (!scaled || scaled->isNull()) return fileIconImage(moviePath);
  return *scaled;
}

QByteArray FenloController::encodeImage(const QImage& image) const {
  // Lossless, and read back by content whatever the file's name says.
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // Quality 80 is zlib's fastest level: posters are small, and the default
  // level spends most of an import's processor time compressing them.
  if (!image.save(&buffer, "PNG", 80)) return {};
  return bytes;
}

void FenloController::recordWrittenImage(const QString& path) {
  struct stat info {};
  if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode)) return;
  QFile ledger(PathText::join(QFileInfo(path).path(), kImageLedgerName));
  if (ledger.open(QIODevice::WriteOnly | QIODevice::Append))
    ledger.write(QFileInfo(path).fileName().toUtf8() + '\t' + fileIdentity(info) + '\n');
}

QString FenloController::writeImageFile(const QString& name, const QByteArray& encoded) {
  if (encoded.isEmpty()) return QString("");
  const QString folder = thumbnailsFolder();
  std::lock_guard<std::recursive_mutex> locker(lockThumbnails_);
  const QString path = FileUtilities::ensureFilePathDoesNotExist(PathText::join(folder, name));
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(encoded) != encoded.size() || !file.commit()) return QString("");
  if (!QFileInfo::exists(path)) return QString("");
  recordWrittenImage(path);
  return path;
}

QString FenloController::writeMoviePosterToDiskForMoviePath(const QString& moviePath) {
  const QImage poster = posterImageForMoviePath(moviePath);
  if (poster.isNull()) return QString("");
  return writeImageFile(PathText::lastPathComponent(moviePath), encodeImage(poster));
}

QImage FenloController::imageForGroup(const MovieGroupPtr& group) {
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

void FenloController::createImageForGroup(const MovieGroupPtr& group) {
  const QImage image = imageForGroup(group);
  if (image.isNull()) return;
  const QString path = writeImageFile(group->groupTitle(), encodeImage(image));
  if (!path.isEmpty()) group->setGroupImagePath(path);
}

void FenloController::ensureThumbnailFolderExists() {
  const QString folder = thumbnailsFolder();
  if (folder.isEmpty()) return;
  if (!QFileInfo::exists(folder)) QDir().mkpath(folder);
  const QString old = oldImagesFolder();
  const QFileInfo oldInfo(old);
  if (!oldInfo.isDir() || oldInfo.isSymLink()) return;
  std::lock_guard<std::recursive_mutex> locker(lockThumbnails_);
  const QStringList names = QDir(old).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QString& name : names) {
    const QString target = PathText::join(folder, name);
    // rename never replaces here: an existing name keeps its file.
    if (QFileInfo::exists(target) || !QFile::rename(PathText::join(old, name), target)) continue;
    if (QFileInfo(target).isFile()) recordWrittenImage(target);
  }
  QDir(old).removeRecursively();
}

void FenloController::removeTemporaryItemsFromTempFolder() {
  const QString temp = tempDirectory();
  if (temp.isEmpty() || !QFileInfo(temp).isDir()) return;
  QSet<QString> inUse;
  auto use = [&inUse](const QString& path) {
    if (!path.isEmpty()) inUse.insert(path);
  };
  for (const MovieGroupPtr& group : movieGroups()) {
    use(group->groupImagePath());
    for (const MovieThumbnailPtr& movie : group->groupMovies()) use(movie->imagePath());
  }
  // Groups absent in this run keep their images for the run they return in.
  const QVariantMap stored = storedLibrary();
  for (const QVariant& entry : stored) {
    const QVariantMap group = entry.toMap();
    use(group.value(QStringLiteral("groupImagePath")).toString());
    for (auto it = group.cbegin(); it != group.cend(); ++it)
      if (it.key().startsWith(QLatin1String("movie")) && it->typeId() == QMetaType::QVariantMap)
        use(it->toMap().value(QStringLiteral("imagePath")).toString());
  }

  {
    // Nobody else writes into the private temporary folder.
    FolderHandle folder(temp);
    if (folder.isOpen()) {
      for (const QString& name : folder.entryNames())
        if (!inUse.contains(PathText::join(temp, name)) && !folder.regularFileIdentity(name).isEmpty()) folder.removeFile(name);
    }
  }

  const QString thumbnails = thumbnailsFolder();
  std::lock_guard<std::recursive_mutex> locker(lockThumbnails_);
  FolderHandle folder(thumbnails);
  if (!folder.isOpen()) return;
  const Ledger ledger = readLedger(thumbnails);
  Ledger kept;
  int removed = 0;
  for (auto it = ledger.cbegin(); it != ledger.cend(); ++it) {
    const QString& name = it.key();
    if (!folder.isOurImage(name, ledger)) continue;  // gone, replaced or no longer a plain image: forget it
    if (inUse.contains(PathText::join(thumbnails, name)) || !folder.removeFile(name)) {
      kept.insert(name, it.value());
      continue;
    }
    ++removed;
  }
  rewriteLedger(thumbnails, kept);
  if (removed > 0) Diagnostics::log(QStringLiteral("removed %1 unused images from %2").arg(removed).arg(thumbnails));
}

int FenloController::removeWrittenImages(const QStringList& paths) {
  const QString folderPath = thumbnailsFolder();
  std::lock_guard<std::recursive_mutex> locker(lockThumbnails_);
  FolderHandle folder(folderPath);
  if (!folder.isOpen()) return 0;
  const Ledger ledger = readLedger(folderPath);
  int removed = 0;
  for (const QString& path : paths) {
    const QFileInfo info(path);
    if (path.isEmpty() || info.path() != folderPath) continue;
    if (folder.isOurImage(info.fileName(), ledger) && folder.removeFile(info.fileName())) ++removed;
  }
  return removed;
}
