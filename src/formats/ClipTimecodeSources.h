#pragma once

// Every timecode source of one clip side by side: what its family's files
// say (VolumeUtilities::timecodeSourcesForVideoFile) and what the movie file
// carries itself (the MXF timecode component, QuickTime timecode tracks, a
// container's timecode, the SMPTE 12M timecode in the first picture's SEI),
// each marked where it disagrees with another or with the stream's rate.
// Runs on any thread; opens the movie and decodes its first picture.

#include <QString>
#include <QVariantMap>

#include "formats/TimecodeSource.h"

class VolumeUtilities;

class ClipTimecodeSources {
 public:
  // With the recogniser the registry detects for the path.
  static TimecodeSourceReading forClip(const QString& path);
  static TimecodeSourceReading forClip(const QString& path, const VolumeUtilities& recogniser);

  // What the movie file carries; *streamRate gets the picture's rate (0 unknown).
  static QList<TimecodeSource> movieFileSources(const QString& path, double* streamRate);

  // Fills each source's disagreements from the others and the stream:
  // - a start whose label differs from another start;
  // - a drop flag that differs from another start's;
  // - a rate base that is not the stream's timecode base (24 for 23.976,
  //   30 for 29.97, 60 for 59.94; 25 and 30 count 50 and 60 in frame pairs);
  // - a drop flag at a base that has no drop frame (only 30 and 60 drop), or
  //   on a stream at a whole rate (30.00, 60.00);
  // - a separator that says the other thing than the source's drop flag.
  // Out points are held against the stream only.
  static void markDisagreements(TimecodeSourceReading& reading);

  // The sources as rows of a clip metadata dictionary, one per source under
  // keys that sort together ("Timecode Source 1: Sidecar (LTC start)"), the
  // value its timecode, base, drop flag and any disagreement.
  static QVariantMap metadataRows(const TimecodeSourceReading& reading);
  // The dictionary with the clip's timecode source rows added.
  static QVariantMap withTimecodeRows(QVariantMap metadata, const QString& path, const VolumeUtilities& recogniser);
};
