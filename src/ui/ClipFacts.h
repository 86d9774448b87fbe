#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <optional>

#include "formats/CaptureColour.h"
#include "formats/ClipTiming.h"
#include "formats/TimecodeSource.h"

// What a clip's recogniser says about it, gathered in one go for the list
// view's columns and the metadata window.
struct ClipFacts {
  QString path;
  QString cameraFamily;   // the recogniser's volume title
  QString startTimecode;  // HH:MM:SS:FF (";" before the frames for drop frame)
  QString frameRate;      // the recogniser's rate text
  bool dropFrame = false;
  int64_t durationMs = 0;
  std::optional<ClipTiming> timing;  // frames and out point as the players count them
  int64_t sizeBytes = -1;  // -1 when the file cannot be read
  QDateTime created;
  QVariantMap metadata;  // the clip metadata dictionary
  TimecodeSourceReading timecodeSources;  // every timecode the card and file carry
  CaptureColour captureColour;  // the curve and primaries the card or stream names

  // Asks the clip's recogniser; slow (reads sidecars and movie headers), so
  // never called on the main thread.
  static ClipFacts gather(const QString& path);
  // The metadata dictionary with the start timecode, rate, drop flag,
  // camera family and capture gamma and gamut added, as the metadata window
  // lists it.
  QVariantMap tableValues() const;
  // The frame count as a timecode with the count ("00:10:00:00 (14386
  // frames)"); else "HH:MM:SS" (or "M:SS" under an hour) of the duration,
  // "" when unknown.
  QString durationText() const;
};
