#pragma once

#include "formats/AVCHDUtilities.h"

#include <QByteArrayView>

// Panasonic AVCHD: claims every AVCHD stream file (the registry's refinement
// hands Canon and Sony files on) and reads the start timecode from the clip
// information file.
class PanasonicAVCHDUtilities : public AVCHDUtilities {
 public:
  static constexpr int kVolumeType = VolumeTypes::PanasonicAVCHD;
  static std::unique_ptr<VolumeUtilities> utility();

  // The start timecode in the last eight bytes of a clip information file
  // (frames, seconds, minutes, hours as BCD), or none.
  static std::optional<QString> startTimecodeFromClipInformation(QByteArrayView bytes);

  int volumeType() const override { return kVolumeType; }
  QString volumeTitle() const override;
  bool filePathMatchesVolumeStructure(const QString& path) const override;
  QString startTimecodeForVideoFile(const QString& path) const override;
  // The clip information file's start timecode (BCD digits, no drop flag).
  QList<TimecodeSource> timecodeSourcesForVideoFile(const QString& path) const override;
  QVariantMap xmlDictionaryForFilePath(const QString& path) const override;
};
