#pragma once

#include <QString>

#include "library/MovieThumbnail.h"

// A source file paired with a clip record named after it; kept for the
// player side, the library neither stores nor uses it.
class HDMovieItem {
 public:
  HDMovieItem() = default;
  explicit HDMovieItem(const QString& sourceFilePath);

  QString sourceFilePath() const { return sourceFilePath_; }
  void setSourceFilePath(const QString& path);
  MovieThumbnailPtr thumbnailItem() const { return thumbnailItem_; }
  void setThumbnailItem(MovieThumbnailPtr item) { thumbnailItem_ = std::move(item); }

 private:
  QString sourceFilePath_;
  MovieThumbnailPtr thumbnailItem_ = std::make_shared<MovieThumbnail>();
};
