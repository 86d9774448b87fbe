#pragma once

#include "formats/VolumeUtilities.h"

// The last resort: whatever the ffmpeg tool can read, with neutral answers.
class HDFFmpegUtilities : public VolumeUtilities {
 public:
  static constexpr int kVolumeType = VolumeTypes::FFmpeg;
  static std::unique_ptr<VolumeUtilities> utility();

  int volumeType() const override { return kVolumeType; }
  QString volumeTitle() const override;
  bool requiresFFmpegToConvert() const override { return true; }
  bool filePathMatchesVolumeStructure(const QString& path) const override;
  QString startTimecodeForVideoFile(const QString& path) const override;
  using VolumeUtilities::framerateForVideoFile;
  QString framerateForVideoFile(const QString& path, uint32_t framerateType) const override;
  bool videoFileIsDropFrame(const QString& path) const override;
  QString uniqueIdentifierForVideoFile(const QString& path) const override;
  bool drivePathMatchesVolumeStructure(const QString& drivePath) const override;
  bool volumeDriveHasVideoFiles(const QString& drivePath) const override;
};
