#pragma once

#include "formats/AVCHDUtilities.h"

// Canon AVCHD: the Panasonic layout with a PRIVATE/AVCHD/CANON folder.
class CanonAVCHDUtilities : public AVCHDUtilities {
 public:
  static constexpr int kVolumeType = VolumeTypes::CanonAVCHD;
  static std::unique_ptr<VolumeUtilities> utility();

  int volumeType() const override { return kVolumeType; }
  QString volumeTitle() const override;
  bool filePathMatchesVolumeStructure(const QString& path) const override;
};
