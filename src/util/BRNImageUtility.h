#pragma once

#include <QImage>

#include <optional>

// Scales poster frames for the thumbnails.
class BRNImageUtility {
 public:
  static constexpr int kJpegQuality = 90;  // compression factor 0.9

  static BRNImageUtility imageUtility() { return {}; }

  // The whole image stretched to exactly width x height (the aspect ratio is
  // not kept, nothing is cut away), re-encoded as JPEG and decoded again so
  // that the answer carries the JPEG's losses. None for an empty image or size.
  // Safe on any thread: it draws into its own image.
  static std::optional<QImage> cropImageToDimensions(const QImage& image, float width, float height);
  // The whole image scaled to fit width x height with its proportions kept,
  // centred on black (bars above and below, or at the sides), with the same
  // JPEG losses. None for an empty image or size.
  static std::optional<QImage> fitImageToDimensions(const QImage& image, float width, float height);

 private:
  static std::optional<QImage> throughJpeg(const QImage& canvas);
};
