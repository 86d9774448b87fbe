#include "formats/HDFFmpegUtilities.h"

#include <QFileInfo>

#include "platform/MovieMemo.h"
#include "platform/QTMovie.h"
#include "probe/FFmpegUtilities.h"

std::unique_ptr<VolumeUtilities> HDFFmpegUtilities::utility() { return std::make_unique<HDFFmpegUtilities>(); }

QString HDFFmpegUtilities::volumeTitle() const { return QStringLiteral("FFmpeg"); }

bool HDFFmpegUtilities::filePathMatchesVolumeStructure(const QString& path) const {
  // The extension screen answers first: texts, images and sidecars never
  // start the tool.
  if (!FFmpegUtilities::filePathExtensionIsValid(path)) return false;
  // A single still picture (a camera's .THM JPEG thumbnail) is not a clip,
  // whatever the tool makes of it; the library tells in a few milliseconds,
  // before a tool run of a tenth of a second on the main thread.
  if (MovieMemo::open(path)->isStillImage()) return false;
  return FFmpegUtilities().ffmpegCanProcessFile(path);
}

QString HDFFmpegUtilities::startTimecodeForVideoFile(const QString&) const { return defaultTimecode(); }

QString HDFFmpegUtilities::framerateForVideoFile(const QString& path, uint32_t) const {
  // Whatever the container, the picture stream knows its rate: a neutral
  // 29.97 would label a 25 fps file's frames at 30.
  return measuredFrameRate(path);
}

bool HDFFmpegUtilities::videoFileIsDropFrame(const QString&) const { return false; }

QString HDFFmpegUtilities::uniqueIdentifierForVideoFile(const QString& path) const {
  return QFileInfo(path).completeBaseName();
}

bool HDFFmpegUtilities::drivePathMatchesVolumeStructure(const QString&) const { return false; }

bool HDFFmpegUtilities::volumeDriveHasVideoFiles(const QString&) const { return false; }
