#pragma once

#include <QByteArray>
#include <QImage>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>

#include "library/MovieGroup.h"

class UserDefaults;

// The images of the library: clip posters and group images in the
// thumbnails folder, the private per-run temporary folder, and the clean-up
// of both at start.
//
// The thumbnails folder is a setting and may point at a folder that also
// holds the user's own files. Every image written there is named in a
// ledger file in that folder, and the clean-up deletes only regular image
// files named in the ledger: never a folder, never through a link, never a
// file this program did not write.
class PosterStore {
 public:
  // A file's icon as an image (null when there is none); icons come from the
  // desktop's theme, which the widgets layer knows.
  using IconSource = std::function<QImage(const QString& path)>;

  static constexpr int kPosterWidth = 256;
  static constexpr int kPosterHeight = 144;
  static const QString kImageExtension;  // "png": encodeImage writes PNG
  // Name of the list of image files written into the thumbnails folder.
  static const QString kImageLedgerName;

  PosterStore(UserDefaults& store, QString bundlePath, QString temporaryRoot, IconSource icons = {});
  PosterStore(const PosterStore&) = delete;
  PosterStore& operator=(const PosterStore&) = delete;

  QString thumbnailsFolder() const;
  QString oldImagesFolder() const;
  // Makes the thumbnails folder and empties the old images folder into it.
  void ensureThumbnailFolderExists();
  // Makes the private per-run folder (and the thumbnails folder).
  void createTempDirectory();
  QString tempDirectory() const;

  // A poster of a clip: a frame its camera family grabs, else its file
  // icon, fitted into the poster size with its shape kept; null when neither exists.
  QImage posterImageForMoviePath(const QString& moviePath) const;
  // Lossless PNG bytes of an image; empty when it cannot be encoded.
  static QByteArray encodeImage(const QImage& image);
  // The file name of an image made for `name` (a clip's file name, a group's
  // title): the name with the image's own extension added, so that no image
  // is ever named like a movie and taken for a clip. Long names are cut so
  // that the name and a numbered variant stay within the file system's
  // limit.
  static QString imageFileName(const QString& name);
  // Writes the bytes under a free name made from imageFileName(`name`) in
  // the thumbnails folder and records it in the ledger; "" when nothing was
  // written.
  QString writeImageFile(const QString& name, const QByteArray& encoded);
  QString writeMoviePosterToDiskForMoviePath(const QString& moviePath);
  QImage imageForGroup(const MovieGroupPtr& group);
  void createImageForGroup(const MovieGroupPtr& group);
  // Posters of the clips made on `workers` threads, written in list order
  // so that name clashes resolve as they would one by one.
  MovieThumbnailList thumbnailsForMoviePaths(const QStringList& paths, int workers, const std::function<bool()>& stopped);

  // Deletes files of the temporary folder and ledger images of the
  // thumbnails folder that no path in `inUse` names.
  void removeUnusedImages(const QSet<QString>& inUse);
  // Deletes images this program wrote into the thumbnails folder; any other
  // path is left alone. Answers how many were deleted.
  int removeWrittenImages(const QStringList& paths);

 private:
  QImage fileIconImage(const QString& path) const;
  void recordWrittenImage(const QString& path);

  UserDefaults& store_;
  const QString bundlePath_;
  const QString temporaryRoot_;
  const IconSource icons_;
  QString tempDirectory_;
  // Held across a name choice and its write, and across a ledger rewrite.
  mutable std::recursive_mutex lockImages_;
};
