#pragma once

#include <QImage>
#include <QString>

// Reads the image files of the thumbnails folder. Their names carry the
// clip's extension (A001.MXF) or none (CARD01.), so the format is taken from
// the first bytes: asking the image plugins instead loads every one of them
// on first use, a long pause on the main thread.
namespace ImageFiles {

QImage read(const QString& path);

}  // namespace ImageFiles
