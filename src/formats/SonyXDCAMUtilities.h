#pragma once

// Rules shared by the Sony XDCAM EX, XDCAM HD, JVC MP4 and XAVC S (M4ROOT)
// recognisers: each clip has a non-real-time metadata sidecar (<clip>M01.XML)
// in its own folder with the LTC table, the frame rates, the UMID, the
// creation date and the video codec. Not itself in the registry (volume type 11).

#include "formats/VolumeUtilities.h"

class XmlDocument;

class SonyXDCAMUtilities : public VolumeUtilities {
 public:
  static constexpr int kVolumeType = VolumeTypes::Undefined;
  static std::unique_ptr<VolumeUtilities> utility();

  // An LtcChange value: four SMPTE 12M timecode bytes in hexadecimal, frames
  // first. None unless the text has 8 characters that read as BCD once the
  // flag bits are cleared.
  static std::optional<QString> reverseXDCAMTimeCodeString(const QString& value);
  // True when the frames byte of an LtcChange value carries the drop-frame flag.
  static bool xdcamTimeCodeStringIsDropFrame(const QString& value);

  // The clip's sidecar (class form of xmlFileForPath).
  static std::optional<QString> sidecarFileForPath(const QString& path);
  // An attribute of the first sidecar node starting with tag and holding
  // descriptor; valueDescriptor names the attribute.
  static std::optional<QString> xmlValueForFile(const QString& path, const QString& tag, const QString& descriptor,
                                                const QString& valueDescriptor);

  std::optional<QString> xmlFileForPath(const QString& path) const override;
  std::optional<QString> dataFilePathForVideoFile(const QString& path) const override;
  QVariantMap xmlDictionaryForFilePath(const QString& path) const override;
  using VolumeUtilities::framerateForVideoFile;
  QString framerateForVideoFile(const QString& path, uint32_t framerateType) const override;
  QString uniqueIdentifierForVideoFile(const QString& path) const override;
  QString endTimecodeForVideoFile(const QString& path) const override;
  QString startTimecodeForVideoFile(const QString& path) const override;
  bool videoFileIsDropFrame(const QString& path) const override;
  // The LTC table's start and end values at its tcFps.
  QList<TimecodeSource> timecodeSourcesForVideoFile(const QString& path) const override;
  // The sidecar's CaptureGammaEquation and CaptureColorPrimaries items over the stream's tags.
  CaptureColour captureColourForVideoFile(const QString& path) const override;
  bool filePathMatchesVolumeStructure(const QString& path) const override;

  int volumeType() const override { return kVolumeType; }
  QString volumeTitle() const override;
  std::optional<QString> rootOfUniquePathIdenifier() const override;
  bool requiresFFmpegToConvert() const override { return true; }

  // The two-number ordering key of a clip name; none when the name has too few parts.
  using OrderKey = std::optional<std::pair<qint64, qint64>>;

 protected:
  // One sidecar item: the node's tag prefix, the text selecting the node and
  // the attribute holding the value.
  struct SidecarItem {
    const char* tag;
    const char* descriptor;
    const char* attribute;
  };
  static const SidecarItem kStartTimecodeItem;
  static const SidecarItem kEndTimecodeItem;
  static const SidecarItem kFormatFpsItem;
  static const SidecarItem kTimecodeFpsItem;
  static const SidecarItem kUmidItem;
  static const SidecarItem kCreationDateItem;
  static const SidecarItem kVideoCodecItem;
  static const SidecarItem kCaptureGammaItem;
  static const SidecarItem kCapturePrimariesItem;

  static std::optional<QString> valueOf(const XmlDocument& document, const SidecarItem& item);
  // The clip's sidecar read through xmlFileForPath; none without one.
  std::optional<XmlDocument> sidecarDocument(const QString& path) const;
  static QString timecodeFromLtcValue(const std::optional<QString>& value);

  // Shared card rules of the two BPAV families; cardRoot is e.g. "BPAV" or
  // "PRIVATE/JVC/BPAV" below the drive.
  static bool cardHasBPAVItems(const QString& drivePath, const QString& bpavFolder);
  // Insertion by file name, case-insensitive.
  static QStringList sortByFileNameCaseInsensitively(const QStringList& paths);
  // Stable insertion by a two-number key; the creation-date order for the
  // whole list when a name has no key.
  static QStringList orderByKey(const QStringList& paths, OrderKey (*keyOf)(const QString& path));
  // The folder two levels above the file (the CLPR folder).
  static QString clprFolderOfPath(const QString& path);
  // An .MP4 file whose path holds clprPrefix + its own folder's name + "/"
  // ("/BPAV/CLPR/123_0001_01/"); folder names compare case-sensitively.
  static bool pathIsClipInClipFolder(const QString& path, const QString& clprPrefix);
  // Both files exist, this family claims both and they name the same shot.
  bool filesAreTheSameShot(const QString& path1, const QString& path2) const;
};
