#pragma once

// An image file's bytes for tests that put pictures beside the posters
// (Qt Gui: only tests that link the widget or library layers include it).
#include <QBuffer>
#include <QByteArray>
#include <QImage>

namespace testsupport {

// An 8x8 red PNG.
inline QByteArray pngBytes() {
  QImage image(8, 8, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

}  // namespace testsupport
