#pragma once

// Movies in the QuickTime container (and anything else the movie layer can
// open): start timecode from the timecode track, rate from the ffmpeg report,
// the movie's attributes as metadata. The base of the camera families whose
// clips are QuickTime movies.

#include "formats/VolumeUtilities.h"

class BrenlowQTUtilities : public VolumeUtilities {
 public:
  static constexpr int kVolumeType = VolumeTypes::QuickTime;
  static std::unique_ptr<VolumeUtilities> utility();

  int volumeType() const override { return kVolumeType; }
  QString volumeTitle() const override;
  bool filePathMatchesVolumeStructure(const QString& path) const override;
  QString startTimecodeForVideoFile(const QString& path) const override;
  // The start timecode's own flag: a timecode track's drop-frame start reads
  // "01:00:00;00" and is drop frame. A family whose start timecode comes
  // from elsewhere (a file date) answers by its own start timecode.
  bool videoFileIsDropFrame(const QString& path) const override;
  using VolumeUtilities::framerateForVideoFile;
  QString framerateForVideoFile(const QString& path, uint32_t framerateType) const override;
  QVariantMap xmlDictionaryForFilePath(const QString& path) const override;
  std::optional<QString> dataFilePathForVideoFile(const QString& path) const override;

  // The openability probe: sets pathMatches to whether the movie layer can
  // open the file as a movie. Runs on the main thread (the claim sees to it).
  void attemptToAllocateAQTMovieFromFile(const QString& path) const;
  bool pathMatches() const { return pathMatches_; }
  // Metadata entries of a movie's attributes (size, dates, display name).
  static QVariantMap entriesForMovieAttributes(const QVariantMap& movieAttributes);

  // The family's rate text for a measured rate d ("23.97", "25.00", "29.97",
  // "30", "50.00", "59.97", "60.00").
  static QString frameRateTextForMeasuredRate(double rate);
  // The rate of the first report part holding "tbr", or none.
  static std::optional<double> measuredRateFromReport(const QString& report);

 protected:
  // The QuickTime claim without the camera family's own test.
  bool quickTimeClaim(const QString& path) const;
  // The timecode-track reading shared by the family ("00:00:00:00" without one).
  static QString timecodeTrackStartTimecode(const QString& path);
  // The frame-rate rule of the family with the measured rate d.
  static QString frameRateFromFFmpegReport(const QString& path);

 private:
  mutable bool pathMatches_ = false;
};
