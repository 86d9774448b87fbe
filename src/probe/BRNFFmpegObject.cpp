#include "probe/BRNFFmpegObject.h"

#include "probe/BRNFFmpegDefinitions.h"

BRNFFmpegObject::BRNFFmpegObject() : ffmpegPath_(BRNFFmpegDefinitions::defaultFFmpegPath()) {}

QString BRNFFmpegObject::ffmpegPath() const {
  QMutexLocker lock(&mutex_);
  return ffmpegPath_;
}

void BRNFFmpegObject::setFfmpegPath(const QString& path) {
  QMutexLocker lock(&mutex_);
  ffmpegPath_ = path;
}

bool BRNFFmpegObject::filePathHasInvalidVideoFileExtension(const QString& path) {
  const QString upper = path.toUpper();
  for (const QString& extension : BRNFFmpegDefinitions::invalidVideoFileExtensions())
    if (upper.endsWith(extension.toUpper())) return true;
  return false;
}
