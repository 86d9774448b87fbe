#include "timecode/QuickTimeUtilities.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Diagnostics.h"
#include "platform/QTMovie.h"
#include "timecode/BRNQuickTimeUtility32.h"

// ---- ReplacementFile ----

ReplacementFile::ReplacementFile(const QString& destination) : destination_(destination) {
  const QFileInfo info(destination);
  const QString suffix = info.suffix().isEmpty() ? QString() : QStringLiteral(".") + info.suffix();
  QByteArray pattern = QFile::encodeName(info.absolutePath() + QStringLiteral("/.fenlo-XXXXXX") + suffix);
  const int fd = ::mkstemps(pattern.data(), int(QFile::encodeName(suffix).size()));
  if (fd < 0) {
    Diagnostics::log(QStringLiteral("Cannot create a temporary file beside %1: %2")
                         .arg(destination, QString::fromLocal8Bit(strerror(errno))));
    return;
  }
  ::close(fd);
  path_ = QFile::decodeName(pattern);
}

ReplacementFile::~ReplacementFile() {
  if (!path_.isEmpty() && !committed_) ::unlink(QFile::encodeName(path_).constData());
}

bool ReplacementFile::commit(bool replace) {
  if (path_.isEmpty()) return false;
  const QByteArray from = QFile::encodeName(path_);
  const QByteArray to = QFile::encodeName(destination_);
  auto fail = [this](const char* what) {
    Diagnostics::log(QStringLiteral("Cannot %1 %2: %3")
                         .arg(QLatin1String(what), destination_, QString::fromLocal8Bit(strerror(errno))));
    return false;
  };
  const int fd = ::open(from.constData(), O_RDONLY);
  if (fd < 0) return fail("reopen the new file for");
  struct stat original {};
  if (::stat(to.constData(), &original) == 0) ::fchmod(fd, original.st_mode & 07777);
  const bool flushed = ::fsync(fd) == 0;
  ::close(fd);
  if (!flushed) return fail("flush the new file for");
  const int renamed = replace ? ::rename(from.constData(), to.constData())
                              : ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
  if (renamed != 0) return fail("move the new file to");
  committed_ = true;
  const int folder = ::open(QFile::encodeName(QFileInfo(destination_).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
  if (folder >= 0) {  // makes the rename itself durable
    ::fsync(folder);
    ::close(folder);
  }
  return true;
}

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
  return BRNQuickTimeUtility32::rewriteTimecodeTrackHeaders(movie->filePath(),
                                                            QList<BRNQuickTimeUtility32::TimecodeTrackHeader>(tracks.size(), header));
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
