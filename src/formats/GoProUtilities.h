#pragma once

#include "formats/BrenlowQTUtilities.h"

// GoPro: DCIM/<folder>/GO<name>.MP4.
class GoProUtilities : public BrenlowQTUtilities {
 public:
  static constexpr int kVolumeType = VolumeTypes::GoPro;
  static std::unique_ptr<VolumeUtilities> utility();

  int volumeType() const override { return kVolumeType; }
  QString volumeTitle() const override;
  std::optional<QString> rootOfUniquePathIdenifier() const override;
  bool filePathMatchesVolumeStructure(const QString& path) const override;
  bool drivePathMatchesVolumeStructure(const QString& drivePath) const override;
  bool volumeDriveHasVideoFiles(const QString& drivePath) const override;
  QStringList orderVolumeVideoFiles(const QStringList& paths) const override;

  // DCIM/ and a folder ending "GOPRO" on the card, without the removable-drive test.
  static bool cardLayoutMatches(const QString& drivePath);
};
