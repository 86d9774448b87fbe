#pragma once

#include <QMutex>
#include <QString>

#include "probe/BRNMediaObject.h"

// Base of the library probes: keeps its own copy of the tool's path.
class BRNFFmpegObject : public BRNMediaObject {
 public:
  BRNFFmpegObject();  // ffmpegPath = BRNFFmpegDefinitions::defaultFFmpegPath()

  QString ffmpegPath() const;
  void setFfmpegPath(const QString& path);

  // True when the upper-cased path ends with any of the never-a-movie extensions.
  static bool filePathHasInvalidVideoFileExtension(const QString& path);

 private:
  mutable QMutex mutex_;
  QString ffmpegPath_;
};
