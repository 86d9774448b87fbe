/*
 * Resizes an image onto a new canvas of the exact size asked for, either stretched or fitted
 * between bars, then passes it through JPEG in memory. Both public methods share throughJpeg as
 * their last step, so a failed encoding or decoding also answers none.
 */
#include "util/BRNImageUtility.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>

#include <cmath>

#include "base/Diagnostics.h"

std::optional<QImage> BRNImageUtility::cropImageToDimensions(const QImage& image, float width, float height) {
  // Sizes are rounded before the check, so a width of 0.4 becomes 0 and is refused.
  const int w = int(std::lround(width));
  const int h = int(std::lround(height));
  if (image.isNull() || w <= 0 || h <= 0) return std::nullopt;

  // QImage's smooth scaling averages every source pixel when it shrinks; a
  // painter's smooth transform samples bilinearly and aliases at 1/7.5 scale.
  const QImage scaled = image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  QImage canvas(w, h, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialised pixels, so it is filled before anything is blended onto it.
  canvas.fill(Qt::transparent);
  {
    // The inner block ends the painter before the canvas is read.
    QPainter painter(&canvas);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setOpacity(1.0);
    painter.drawImage(QPoint(0, 0), scaled);
  }
  return throughJpeg(canvas);
}

std::optional<QImage> BRNImageUtility::fitImageToDimensions(const QImage& image, float width, float height) {
  const int w = int(std::lround(width));
  const int h = int(std::lround(height));
  if (image.isNull() || w <= 0 || h <= 0) return std::nullopt;
  QSize fitted = image.size().scaled(w, h, Qt::KeepAspectRatio);
  // Integer scaling can round a side to 0: 4000 x 10 fitted into 100 x 100 gives 100 x 0, raised
  // here to 100 x 1.
  fitted = fitted.expandedTo(QSize(1, 1)).boundedTo(QSize(w, h));
  const QImage scaled = image.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  QImage canvas(w, h, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::black);
  {
    QPainter painter(&canvas);
    // A 1920 x 1080 image in 160 x 160 becomes 160 x 90 and is drawn at y = (160 - 90) / 2 = 35.
    painter.drawImage(QPoint((w - fitted.width()) / 2, (h - fitted.height()) / 2), scaled);
  }
  return throughJpeg(canvas);
}

std::optional<QImage> BRNImageUtility::throughJpeg(const QImage& canvas) {
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(kJpegQuality);
  if (!writer.write(canvas)) {
    Diagnostics::log(QStringLiteral("cannot encode a thumbnail as JPEG: %1").arg(writer.errorString()));
    return std::nullopt;
  }
  QImage decoded;
  if (!decoded.loadFromData(jpeg, "jpeg")) return std::nullopt;
  return decoded;
}
