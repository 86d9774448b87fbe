#include "formats/BrenlowQTUtilities.h"

#include <QSizeF>

#include <array>
#include <cmath>
#include <exception>

#include "probe/MetadataDefinitions.h"
#include "base/Diagnostics.h"
#include "base/TextNumbers.h"
#include "base/MainThread.h"
#include "platform/LibavOpenMemo.h"
#include "platform/MovieMemo.h"
#include "platform/QTMovie.h"
#include "probe/FFmpegReportSource.h"
#include "probe/FFmpegUtilities.h"
#include "timecode/TimecodeUtilities.h"
#include "util/FileUtilities.h"

namespace {

// Containers the desktop movie framework opens itself, by libavformat demuxer
// name: the QuickTime/MP4 family and the older formats it always read. MXF,
// Matroska, transport streams and the like it cannot, so those fall through
// to the MXF reader or the ffmpeg fallback.
constexpr std::array<const char*, 7> kMovieFrameworkFormats = {
    "mov,mp4,m4a,3gp,3g2,mj2", "dv", "avi", "mpeg", "wav", "aiff", "mp3"};

bool isMovieFrameworkFormat(const QString& format) {
  for (const char* name : kMovieFrameworkFormats) {
    if (format == QLatin1String(name)) return true;
  }
  return false;
}

bool movieFrameworkOpens(const QString& path) {
  const std::shared_ptr<const QTMovie> movie = MovieMemo::open(path);
  if (!movie->isValid() || movie->isStillImage()) return false;
  return isMovieFrameworkFormat(movie->formatName());
}


}  // namespace

std::unique_ptr<VolumeUtilities> BrenlowQTUtilities::utility() { return std::make_unique<BrenlowQTUtilities>(); }

QString BrenlowQTUtilities::volumeTitle() const { return QStringLiteral("Apple QuickTime"); }

void BrenlowQTUtilities::attemptToAllocateAQTMovieFromFile(const QString& path) const {
  // Runs on the main thread: nothing may escape into its event loop.
  try {
    pathMatches_ = movieFrameworkOpens(path);
  } catch (const std::exception&) {
    Diagnostics::log(QStringLiteral("BRNQT Exception"));
    pathMatches_ = false;
  }
}

bool BrenlowQTUtilities::quickTimeClaim(const QString& path) const {
  if (path.toUpper().endsWith(QLatin1String(".MOV"))) return true;
  if (!filePathExtensionIsValid(path)) return false;
  // A file the library open has just refused on this thread opens no movie,
  // and one it opened with another demuxer is none the framework reads
  // (both open it alike), so the main thread is not asked.
  if (LibavOpenMemo::knownFailure(path)) return false;
  if (const std::optional<QString> format = LibavOpenMemo::knownFormat(path); format && !isMovieFrameworkFormat(*format))
    return false;
  // The movie framework is asked on the main thread; this thread waits,
  // and its movie memo answers there meanwhile.
  MovieMemo* memo = MovieMemo::current();
  MainThread::runAndWait([this, &path, memo] {
    const MovieMemo::Use use(memo);
    attemptToAllocateAQTMovieFromFile(path);
  });
  const bool answer = pathMatches_;
  pathMatches_ = false;
  return answer;
}

bool BrenlowQTUtilities::filePathMatchesVolumeStructure(const QString& path) const { return quickTimeClaim(path); }

QString BrenlowQTUtilities::timecodeTrackStartTimecode(const QString& path) {
  const std::shared_ptr<const QTMovie> opened = MovieMemo::open(path);
  const QTMovie& movie = *opened;
  if (!movie.isValid()) return defaultTimecode();
  const QList<QTTrack> tracks = movie.tracksOfMediaType(QTMediaType::TimeCode);
  if (tracks.isEmpty()) return defaultTimecode();
  std::optional<QString> text = movie.timecodeAtTime(tracks.first(), QTTime::make(0, movie.timeScale()));
  if (!text) return defaultTimecode();
  text->remove(QLatin1Char(' '));
  return TimecodeUtilities::isValidTimeCode(*text) ? *text : defaultTimecode();
}

QString BrenlowQTUtilities::startTimecodeForVideoFile(const QString& path) const {
  return timecodeTrackStartTimecode(path);
}

bool BrenlowQTUtilities::videoFileIsDropFrame(const QString& path) const {
  return startTimecodeForVideoFile(path).contains(QLatin1Char(';'));
}

std::optional<double> BrenlowQTUtilities::measuredRateFromReport(const QString& report) {
  for (const QString& part : report.split(QLatin1Char(','))) {
    if (part.contains(QLatin1String("tbr"))) {
      return TextNumbers::leadingDecimal(FileUtilities::removeNonNumericsFromString(part, true)).value_or(0.0);
    }
  }
  return std::nullopt;
}

QString BrenlowQTUtilities::frameRateTextForMeasuredRate(double rate) {
  // The measured rate itself: a table of nearby texts read 24 as 23.97,
  // 59.94 as 59.97 and 15 as 25, and the players then counted frames at the
  // wrong rate.
  return frameRateText(rate);
}

QString BrenlowQTUtilities::frameRateFromFFmpegReport(const QString& path) {
  if (!QTMovie::canInitWithFile(path)) return defaultFrameRate();
  const QString report = FFmpegReportSource::reportForFilePath(path, FFmpegReportSource::ToolStart::CallingThread);
  return frameRateTextForMeasuredRate(measuredRateFromReport(report).value_or(29.97));
}

QString BrenlowQTUtilities::framerateForVideoFile(const QString& path, uint32_t) const {
  return frameRateFromFFmpegReport(path);
}

QVariantMap BrenlowQTUtilities::entriesForMovieAttributes(const QVariantMap& movieAttributes) {
  QVariantMap entries;
  const QVariant size = movieAttributes.value(QTMovieNaturalSizeAttribute);
  if (size.isValid()) {
    const QSizeF natural = size.toSizeF();
    entries.insert(VolNaturalSize, QString::asprintf("%.0f x %.0f", natural.width(), natural.height()));
  }
  const QVariant modified = movieAttributes.value(QTMovieModificationTimeAttribute);
  if (modified.isValid()) entries.insert(VolModificationDate, modified.toDateTime());
  const QVariant name = movieAttributes.value(QTMovieDisplayNameAttribute);
  if (name.isValid()) entries.insert(VolDisplayName, name.toString());
  const QVariant created = movieAttributes.value(QTMovieCreationTimeAttribute);
  if (created.isValid()) entries.insert(VolCreationDate, created.toDateTime());
  return entries;
}

QVariantMap BrenlowQTUtilities::xmlDictionaryForFilePath(const QString& path) const {
  QVariantMap dictionary;
  dictionary.insert(VolStartTimecode, startTimecodeForVideoFile(path));
  const QTMovie movie(path);
  if (!movie.isValid()) return dictionary;
  const QVariantMap entries = entriesForMovieAttributes(movie.movieAttributes());
  for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) dictionary.insert(it.key(), it.value());
  return dictionary;
}

std::optional<QString> BrenlowQTUtilities::dataFilePathForVideoFile(const QString&) const { return std::nullopt; }
