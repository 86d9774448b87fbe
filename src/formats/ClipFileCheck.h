#pragma once

// Whether a clip file holds what its own header says, from headers and
// indexes only (never the whole file):
//   - every clip file: not empty;
//   - MXF: the header partition's footer lies inside the file and is a
//     partition pack; an open header is followed by a footer or a random
//     index pack; a frame index in the footer covers the header's duration;
//   - MP4 / QuickTime: every top-level box ends inside the file, a 'moov'
//     is present, and its sample tables place every sample inside the file;
//   - transport streams: the span of presentation times, which the AVCHD
//     playlist check compares with the playlist's in and out times.

#include <QList>
#include <QString>

#include <optional>

#include "formats/CardFinding.h"

class ClipFileCheck {
 public:
  // The files a card check looks at (by extension): MXF, MP4, MOV, M4V, MTS, M2TS.
  static bool isClipFileName(const QString& path);

  // The findings for one clip file (empty when it is whole or not a kind the
  // check knows; a file that cannot be opened is not judged here).
  static QList<CardFinding> check(const QString& path);

  // Seconds from the first to the last presentation time of the stream's
  // video (its sound when it has none), read from its first and last
  // megabyte; none when no times are found.
  static std::optional<double> transportStreamSeconds(const QString& path);
};
