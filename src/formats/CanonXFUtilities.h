#pragma once

#include "formats/MXFUtilities.h"

// Canon XF: MXF clips below CONTENTS/CLIPSnnn, each with an XML sidecar;
// otherwise read like any MXF file.
class CanonXFUtilities : public MXFUtilities {
 public:
  static constexpr int kVolumeType = VolumeTypes::CanonXF;
  static std::unique_ptr<VolumeUtilities> utility();

  int volumeType() const override { return kVolumeType; }
  QString volumeTitle() const override;
  bool requiresFFmpegToConvert() const override { return true; }
  std::optional<QString> rootOfUniquePathIdenifier() const override;
  bool filePathMatchesVolumeStructure(const QString& path) const override;
  std::optional<QString> dataFilePathForVideoFile(const QString& path) const override;
  QStringList orderVolumeVideoFiles(const QStringList& paths) const override;
  bool filesArePartOfTheSameVolume(const QString& path1, const QString& path2) const override;
  QString volumePartnerIdentifierForFilePath(const QString& path) const override;
  // The sidecar's StartTimecode element; its separator is its drop flag.
  QList<TimecodeSource> timecodeSourcesForVideoFile(const QString& path) const override;

 protected:
  bool claimsWithWindows(const QString& path, const MXFHeaderWindows& windows) const override;
};
