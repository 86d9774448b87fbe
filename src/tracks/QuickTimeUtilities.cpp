#include "tracks/QuickTimeUtilities.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/Diagnostics.h"
#include "platform/QTMovie.h"
#include "tracks/BRNQuickTimeUtility32.h"

// ---- Posters and durations ----

QImage QuickTimeUtilities::posterImageForFilePath(const QString& filePath) {
  const QTMovie movie(filePath);
  if (!movie.isValid()) return QImage();
  const QImage poster = movie.posterFrame(QSize(kPosterSide, kPosterSide));
  return poster.isNull() ? QImage() : poster;
}

QImage QuickTimeUtilities::posterImageForFilePath(const QString& filePath, bool /*compressImage*/) {
  return posterImageForFilePath(filePath);
}

int64_t QuickTimeUtilities::durationOfFileInMiliseconds(const QString& filePath) {
  const QTMovie movie(filePath);
  if (!movie.isValid()) return 0;
  const QTTime duration = movie.duration();
  return duration.isIndefinite() ? 0 : duration.milliseconds();
}

bool QuickTimeUtilities::setEnabledStateOfQTTimecodeTracksForMovie(const QTMovie* movie, bool enabled) {
  if (movie == nullptr || !movie->isValid()) return false;
  const QList<QTTrack> tracks = movie->tracksOfMediaType(QTMediaType::TimeCode);
  if (tracks.isEmpty()) return false;
  BRNQuickTimeUtility32::TimecodeTrackHeader header;
  header.enabled = enabled;
  return BRNQuickTimeUtility32::rewriteTimecodeTrackHeaders(
      movie->filePath(), QList<BRNQuickTimeUtility32::TimecodeTrackHeader>(tracks.size(), header),
      movie->failWriteAfterBytes());
}

QSizeF QuickTimeUtilities::thumbnailSizeForImageSize(const QSizeF& imageSize) {
  const qreal width = imageSize.width();
  const qreal height = imageSize.height();
  // A size with no area has no shape to keep (and would divide by zero).
  if (!(width > 0) || !(height > 0)) return QSizeF(0, 0);
  if (width < height) return QSizeF(width * 192 / height, 192);
  return QSizeF(192, height * 192 / width);
}

// ---- MovieRateDefinition helpers ----

bool QuickTimeUtilities::isTimeCodeRateDrop(MovieRateDefinition rate) { return rate == 100; }

bool QuickTimeUtilities::isTimeCodeRateNTSC(MovieRateDefinition rate) {
  switch (rate) {
    case 100:
    case 101:
    case 104:
    case 108:
    case 112:
      return true;
    default:
      return false;
  }
}

QString QuickTimeUtilities::frameRateStringFromTimeCodeRate(MovieRateDefinition rate) {
  switch (rate) {
    case 102:
    case 111:
      return QStringLiteral("2500");
    case 103:
      return QStringLiteral("2400");
    case 104:
    case 108:
      return QStringLiteral("5994");
    case 105:
    case 109:
      return QStringLiteral("5000");
    case 110:
      return QStringLiteral("3000");
    case 112:
      return QStringLiteral("2398");
    case 113:
      return QStringLiteral("6000");
    default:
      return QStringLiteral("2997");
  }
}

bool QuickTimeUtilities::isFrameRateNTSC(const QString& frameRate) {
  if (frameRate.size() < 2) return false;
  const QStringView prefix = QStringView(frameRate).left(2);
  return prefix == QLatin1String("23") || prefix == QLatin1String("29") || prefix == QLatin1String("59");
}
