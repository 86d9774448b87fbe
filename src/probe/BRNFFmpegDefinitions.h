#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

// Codes of the transcoding facility's video codecs (10 is not defined).
using FFmpegVideoCodec = uint32_t;

// Fixed facts about the ffmpeg tool and its codecs, shared by the library
// probe and the command-line probe.
class BRNFFmpegDefinitions {
 public:
  // The setting "FenloFFmpegPath"; when it is not set, the ffmpeg found on
  // PATH, else "ffmpeg" (which then fails to start and is logged).
  static QString defaultFFmpegPath();
  static inline const QString kFFmpegPathSetting = QStringLiteral("FenloFFmpegPath");

  // Extensions that are never movies, in their fixed order.
  static QStringList invalidVideoFileExtensions();

  // 0 to 9 and 11, in that order.
  static QList<FFmpegVideoCodec> allFFmpegVideoCodecs();
  // An undefined code answers "MPEG 4", "mpeg4" and no extensions.
  static QString titleForFFmpegVideoCodec(FFmpegVideoCodec codec);
  static QString commandLineArgumentForVideoCodec(FFmpegVideoCodec codec);
  static QStringList fileExtensionsForVideoCodec(FFmpegVideoCodec codec);
};
