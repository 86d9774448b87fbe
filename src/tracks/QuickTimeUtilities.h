#pragma once

#include <QImage>
#include <QSizeF>
#include <QString>

#include <cstdint>

#include "base/ReplacementFile.h"
#include "timecode/TimecodeUtilities.h"

class QTMovie;

// QuickTime-specific helpers: a poster and a duration for a movie file,
// the enabled state of timecode tracks, and the rate helpers of the older
// MovieRateDefinition codes.
class QuickTimeUtilities {
 public:
  static constexpr int kPosterSide = 250;

  // The first picture of the movie fitted within 250 x 250; an empty image
  // (0 x 0) when the file has no picture to show.
  static QImage posterImageForFilePath(const QString& filePath);
  // The flag does not change the result.
  static QImage posterImageForFilePath(const QString& filePath, bool compressImage);
  // 0 when the file does not open as a movie or its duration is unknown.
  static int64_t durationOfFileInMiliseconds(const QString& filePath);

  // Marks every timecode track of the movie's file enabled or disabled and
  // writes the file back (through a temporary file renamed into place).
  // False, with the file untouched, when the movie has no timecode track or
  // the file cannot be rewritten.
  static bool setEnabledStateOfQTTimecodeTracksForMovie(const QTMovie* movie, bool enabled);

  // Fits within 192: (w * 192 / h, 192) when w < h, else (192, h * 192 / w).
  // An empty size gives (0, 0).
  static QSizeF thumbnailSizeForImageSize(const QSizeF& imageSize);

  static bool isTimeCodeRateDrop(MovieRateDefinition rate);
  static bool isTimeCodeRateNTSC(MovieRateDefinition rate);
  static QString frameRateStringFromTimeCodeRate(MovieRateDefinition rate);
  static bool isFrameRateNTSC(const QString& frameRate);
};
