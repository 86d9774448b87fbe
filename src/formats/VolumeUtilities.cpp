#include "formats/VolumeUtilities.h"

#include <QFile>
#include <QFileInfo>
#include <QSize>

#include <atomic>
#include <cmath>

#include "base/Diagnostics.h"

#include "probe/MetadataDefinitions.h"
#include "platform/MovieMemo.h"
#include "platform/QTMovie.h"
#include "probe/FFmpegReportSource.h"
#include "probe/FFmpegUtilities.h"
#include "tracks/QuickTimeUtilities.h"
#include "util/FileUtilities.h"

QString VolumeUtilities::defaultTimecode() { return VolDefaultTimecode; }
QString VolumeUtilities::defaultFrameRate() { return VolDefaultFrameRate; }

QStringList VolumeUtilities::missingAudioFilesForMoviePath(const QString&) const { return {}; }
std::optional<QString> VolumeUtilities::proxyPathForVideoFile(const QString&) const { return std::nullopt; }

QString VolumeUtilities::frameRateText(double rate) {
  return std::isfinite(rate) && rate > 0 ? QString::asprintf("%.2f", rate) : defaultFrameRate();
}

QString VolumeUtilities::measuredFrameRate(const QString& path) {
  try {
    const std::shared_ptr<const QTMovie> movie = MovieMemo::open(path);
    return frameRateText(movie->isValid() ? movie->frameRate() : 0.0);
  } catch (const std::exception& e) {
    Diagnostics::logException(e);
  }
  return defaultFrameRate();
}
int VolumeUtilities::undefinedType() { return VolumeTypes::Undefined; }

VolumeUtilities& VolumeUtilities::sharedInstance() {
  static std::atomic<VolumeUtilities*> shared{nullptr};
  VolumeUtilities* current = shared.load(std::memory_order_acquire);
  if (current != nullptr) return *current;
  auto* created = new VolumeUtilities();
  // The loser of a creation race discards its own instance and takes the
  // winner's; the winner lives until the process ends.
  if (shared.compare_exchange_strong(current, created, std::memory_order_acq_rel, std::memory_order_acquire)) {
    return *created;
  }
  delete created;
  return *current;
}

std::unique_ptr<VolumeUtilities> VolumeUtilities::utility() { return std::make_unique<VolumeUtilities>(); }

namespace {
QString parentFolderPath(const QString& path) {
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  return slash < 0 ? QString() : path.left(slash);
}
}  // namespace

bool VolumeUtilities::filesArePartOfTheSameVolume(const QString& path1, const QString& path2) const {
  return parentFolderPath(path1) == parentFolderPath(path2);
}

QString VolumeUtilities::volumePartnerIdentifierForFilePath(const QString& path) const {
  return parentFolderPath(path);
}

bool VolumeUtilities::volumeDriveHasVideoFiles(const QString&) const { return false; }
bool VolumeUtilities::videoFileIsDropFrame(const QString&) const { return false; }

QString VolumeUtilities::uniqueIdentifierForVideoFile(const QString& path) const {
  return QFileInfo(path).completeBaseName();
}

QVariantMap VolumeUtilities::xmlDictionaryForFilePath(const QString&) const { return {}; }
std::optional<QString> VolumeUtilities::xmlFileForPath(const QString&) const { return std::nullopt; }
std::optional<QString> VolumeUtilities::dataFilePathForVideoFile(const QString&) const { return std::nullopt; }
std::optional<QStringList> VolumeUtilities::audioFilesForMoviePath(const QString&) const { return std::nullopt; }
QString VolumeUtilities::sourceFilePathForReferenceFile(const QString& path) const { return path; }
QString VolumeUtilities::endTimecodeForVideoFile(const QString&) const { return defaultTimecode(); }
QString VolumeUtilities::startTimecodeForVideoFile(const QString&) const { return defaultTimecode(); }
QString VolumeUtilities::framerateForVideoFile(const QString&, uint32_t) const { return defaultFrameRate(); }
bool VolumeUtilities::reformatDrivePath(const QString&) const { return false; }
bool VolumeUtilities::requiresFFmpegToConvert() const { return false; }
bool VolumeUtilities::filesArePartOfTheSameSpanSeries(const QString&, const QString&) const { return false; }
std::optional<QString> VolumeUtilities::spanPartnerIdentifierForPath(const QString&) const { return std::nullopt; }
bool VolumeUtilities::fileIsInASpannedSeries(const QString&) const { return false; }
bool VolumeUtilities::clipSpanningSupported() const { return false; }
bool VolumeUtilities::drivePathMatchesVolumeStructure(const QString&) const { return false; }
bool VolumeUtilities::filePathMatchesVolumeStructure(const QString&) const { return false; }
int VolumeUtilities::volumeType() const { return kVolumeType; }
std::optional<QString> VolumeUtilities::rootOfUniquePathIdenifier() const { return std::nullopt; }
QString VolumeUtilities::volumeTitle() const { return QStringLiteral("Volume"); }
QStringList VolumeUtilities::sortSpannedClipSeries(const QStringList& paths) const { return paths; }
QStringList VolumeUtilities::wholeSpanSeries(const QStringList& sortedParts) const { return sortedParts; }

// ---- Neutral answers through the probe, util and movie layers ----

bool VolumeUtilities::filePathExtensionIsValid(const QString& path) const {
  return FFmpegUtilities::filePathExtensionIsValid(path);
}

QStringList VolumeUtilities::orderVolumeVideoFiles(const QStringList& paths) const {
  return FileUtilities::orderFilePathsByCreationDate(paths);
}

QString VolumeUtilities::dimensionsForVideoFile(const QString& path) const {
  if (requiresFFmpegToConvert()) return QStringLiteral("N/A");
  const std::unique_ptr<QTMovie> movie = QTMovie::movieWithFile(path);
  if (!movie) return QStringLiteral("N/A");
  const QSize size = movie->naturalSize();
  return QString::asprintf("%.0f x %.0f", double(size.width()), double(size.height()));
}

int64_t VolumeUtilities::durationOfVideoFileInMiliseconds(const QString& path) const {
  if (requiresFFmpegToConvert()) return FFmpegUtilities::durationForVideoFileInMiliSeconds(path);
  return QuickTimeUtilities::durationOfFileInMiliseconds(path);
}

QImage VolumeUtilities::snapShotOfVideoFile(const QString& path, const QString& imageOutputDirectory) const {
  if (!requiresFFmpegToConvert()) {
    const QImage poster = QuickTimeUtilities::posterImageForFilePath(path);
    // A 0 x 0 poster counts as none.
    if (!poster.isNull() && (poster.width() != 0 || poster.height() != 0)) return poster;
  }
  FFmpegUtilities ffmpeg;
  // The default tool's still is the stream's first picture at its stored
  // size: taken here from the libraries that tool is built on, without a
  // process per clip (65 ms of CPU each), as its report is. A tool the
  // settings name otherwise is run.
  if (FFmpegReportSource::isDefaultTool(ffmpeg.ffmpegPath())) return MovieMemo::open(path)->storedFirstFrame();
  const QString imagePath = ffmpeg.createImageFileForMovie(path, imageOutputDirectory);
  QImage image;
  if (!imagePath.isEmpty() && QFileInfo::exists(imagePath)) {
    image.load(imagePath);
  }
  // Nothing is left in the scratch folder.
  if (!imagePath.isEmpty()) QFile::remove(imagePath);
  return image;
}

QList<TimecodeSource> VolumeUtilities::timecodeSourcesForVideoFile(const QString&) const { return {}; }

CaptureColour VolumeUtilities::captureColourForVideoFile(const QString& path) const {
  return CaptureColour::ofStream(path);
}
