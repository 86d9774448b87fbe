#pragma once

#include "formats/BrenlowQTUtilities.h"

// RED: QuickTime reference movies <reel>.RDM/<clip>.RDC/<clip>_<n>.mov beside
// the .R3D files they point into.
class REDUtilities : public BrenlowQTUtilities {
 public:
  static constexpr int kVolumeType = VolumeTypes::RED;
  static std::unique_ptr<VolumeUtilities> utility();

  // folder + "/" + its first entry ending ".R3D" (either case), or none.
  static std::optional<QString> pathToR3DFileinDirectory(const QString& directory);
  // The rate rule with d = the video track's time scale / 1000.
  static QString frameRateForTimeScale(std::optional<int> timeScale);

  int volumeType() const override { return kVolumeType; }
  QString volumeTitle() const override;
  std::optional<QString> rootOfUniquePathIdenifier() const override;
  bool filePathMatchesVolumeStructure(const QString& path) const override;
  using BrenlowQTUtilities::framerateForVideoFile;
  QString framerateForVideoFile(const QString& path, uint32_t framerateType) const override;
  std::optional<QString> dataFilePathForVideoFile(const QString& path) const override;
  QString volumePartnerIdentifierForFilePath(const QString& path) const override;
  bool filesArePartOfTheSameVolume(const QString& path1, const QString& path2) const override;
  QString sourceFilePathForReferenceFile(const QString& path) const override;
  bool drivePathMatchesVolumeStructure(const QString& drivePath) const override;
  bool volumeDriveHasVideoFiles(const QString& drivePath) const override;
  bool reformatDrivePath(const QString& drivePath) const override;

  // A <clip>.RDC folder in a <reel>.RDM folder directly on the card, without
  // the removable-drive test.
  static bool cardLayoutMatches(const QString& drivePath);
};
