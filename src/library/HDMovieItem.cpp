#include "library/HDMovieItem.h"

#include <QFileInfo>

HDMovieItem::HDMovieItem(const QString& sourceFilePath) { setSourceFilePath(sourceFilePath); }

void HDMovieItem::setSourceFilePath(const QString& path) {
  sourceFilePath_ = path;
  thumbnailItem_->setMovieTag(QFileInfo(path).fileName());
}
