#pragma once

#include "formats/AVCHDUtilities.h"

// Sony NXCAM: AVCHD/BDMV directly on the card, without a PRIVATE folder.
class SonyAVCHDUtilities : public AVCHDUtilities {
 public:
  static constexpr int kVolumeType = VolumeTypes::SonyAVCHD;
  static std::unique_ptr<VolumeUtilities> utility();

  int volumeType() const override { return kVolumeType; }
  QString volumeTitle() const override;
  std::optional<QString> rootOfUniquePathIdenifier() const override;
  bool filePathMatchesVolumeStructure(const QString& path) const override;
  bool drivePathMatchesVolumeStructure(const QString& drivePath) const override;

 protected:
  QString cardBDMVFolder() const override;
};
