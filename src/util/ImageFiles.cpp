#include "util/ImageFiles.h"

#include <QFile>
#include <QImageReader>

namespace ImageFiles {

QImage read(const QString& path) {
  QFile file(path);
  if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) return {};
  const QByteArray head = file.peek(8);
  const char* format = nullptr;
  if (head.startsWith("\x89PNG")) {
    format = "png";
  } else if (head.startsWith("\xFF\xD8\xFF")) {
    format = "jpeg";
  } else if (head.startsWith(QByteArray("II*\0", 4)) || head.startsWith(QByteArray("MM\0*", 4))) {
    format = "tiff";
  }
  QImageReader reader(&file, format);
  reader.setDecideFormatFromContent(format == nullptr);
  return reader.read();
}

}  // namespace ImageFiles
