#pragma once

#include <QImage>
#include <QSizeF>
#include <QString>

#include <cstdint>

#include "timecode/TimecodeUtilities.h"

class QTMovie;

// A new file for a destination: a reserved temporary name in the same folder
// (so the final rename never crosses a file system), removed when the object
// goes away unless commit() moved it into place. The name keeps the
// destination's extension, since writers pick their format from it, and
// holds no "%", which image writers would read as a sequence pattern.
class ReplacementFile {
 public:
  explicit ReplacementFile(const QString& destination);
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  bool isReserved() const { return !path_.isEmpty(); }
  QString path() const { return path_; }
  // Flushes the file to disk, gives it the destination's permissions when
  // that exists, and renames it over the destination. With replace false an
  // existing destination is kept and the commit fails. Logged on failure.
  bool commit(bool replace = true);

 private:
  QString destination_;
  QString path_;
  bool committed_ = false;
};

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
