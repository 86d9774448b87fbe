// Posters, group images, the thumbnails folder and its clean-up: forwarded
// to PosterStore. The file icons come from here, the widgets side.
#include <QApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>
#include <QMimeDatabase>

#include "app/FenloController.h"
#include "base/MainThread.h"
#include "library/GroupLibrary.h"
#include "library/PosterStore.h"

const QString FenloController::kImageLedgerName = PosterStore::kImageLedgerName;

QString FenloController::thumbnailsFolder() const { return posters_->thumbnailsFolder(); }

QString FenloController::oldImagesFolder() const { return posters_->oldImagesFolder(); }

QImage FenloController::fileIconImage(const QString& path) const {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr || !QFileInfo::exists(path)) return {};
  // The type look-up is thread-safe and slow the first time (it loads the
  // type database): done here, it keeps that load off the main thread, where
  // icons and pixmaps must be made.
  QMimeDatabase().mimeTypeForFile(path);
  return MainThread::runAndWait([path] {
    const QIcon icon = QFileIconProvider().icon(QFileInfo(path));
    if (icon.isNull()) return QImage();
    return icon.pixmap(QSize(PosterStore::kPosterWidth, PosterStore::kPosterHeight)).toImage();
  });
}

QString FenloController::writeMoviePosterToDiskForMoviePath(const QString& moviePath) {
  return posters_->writeMoviePosterToDiskForMoviePath(moviePath);
}

QImage FenloController::imageForGroup(const MovieGroupPtr& group) { return posters_->imageForGroup(group); }

void FenloController::createImageForGroup(const MovieGroupPtr& group) { posters_->createImageForGroup(group); }

void FenloController::ensureThumbnailFolderExists() { posters_->ensureThumbnailFolderExists(); }

void FenloController::removeTemporaryItemsFromTempFolder() {
  if (tempDirectory().isEmpty() || !QFileInfo(tempDirectory()).isDir()) return;
  posters_->removeUnusedImages(library_->imagePathsInUse());
}

int FenloController::removeWrittenImages(const QStringList& paths) { return posters_->removeWrittenImages(paths); }
