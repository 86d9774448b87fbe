#pragma once

// MXF files (SMPTE 377): recognised by the partition pack key at offset 0 and
// read without a full parser, by looking for a header item's local tag and
// value length in the first and last megabyte of the file.

#include "formats/MXFKey.h"
#include "formats/VolumeUtilities.h"

#include <QByteArray>
#include <QByteArrayView>

// The two search windows of one MXF file, read once and asked many times.
struct MXFHeaderWindows {
  static constexpr qint64 kWindowSize = 1000000;

  QByteArray head;
  QByteArray tail;
  // A file no larger than one window: the tail holds the same bytes.
  bool tailIsHead = false;

  // none when the file cannot be opened.
  static std::optional<MXFHeaderWindows> read(const QString& path);
};

class MXFUtilities : public VolumeUtilities {
 public:
  static constexpr int kVolumeType = VolumeTypes::MXF;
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
  QVariantMap xmlDictionaryForFilePath(const QString& path) const override;

  // The header test on bytes: the first 11 are the partition pack key prefix.
  static bool bytesBeginWithMXFHeader(QByteArrayView bytes);

  // A header item's value in the file (head window, then tail window): its
  // number as decimal text with convertHex set, else its hexadecimal text.
  static std::optional<QString> valueForKey(const MXFKey& key, const QString& path, bool convertHex);
  static std::optional<QString> valueForKey(const MXFKey& key, QByteArrayView data, bool convertHex);
  static std::optional<QString> valueForKey(const MXFKey& key, const MXFHeaderWindows& windows, bool convertHex);
  // Offset of the first occurrence of pattern, or -1.
  static qsizetype byteSequenceLocation(QByteArrayView pattern, QByteArrayView data);
  // Up to 1024 bytes after pattern (at location, or its first occurrence when
  // location is negative), cut at the next SMPTE prefix within 128 bytes.
  static std::optional<QByteArray> hexValuesFollowingKey(QByteArrayView pattern, QByteArrayView data,
                                                          qsizetype location);

  int64_t durationInEditUnitsForVideoFile(const QString& path) const;
  int64_t editUnitNumeratorForVideoFile(const QString& path) const;
  int64_t editUnitDenominatorForVideoFile(const QString& path) const;

  // The first timecode component of the header metadata (SMPTE 377 start
  // timecode, rounded timecode base, drop frame); none when an item is missing.
  struct TimecodeComponent {
    int64_t startFrames = 0;
    int roundedBase = 0;
    bool dropFrame = false;
  };
  static std::optional<TimecodeComponent> timecodeComponent(const MXFHeaderWindows& windows);

 protected:
  // The receiving family's claim, asked with the windows already read (the
  // MXF test looks at the head window's first bytes, Canon XF at the path).
  virtual bool claimsWithWindows(const QString& path, const MXFHeaderWindows& windows) const;

  // The edit unit as a fraction of a second, from the index edit rate
  // (30000/1001 per second gives numerator 1001, denominator 30000).
  struct EditUnit {
    int64_t numerator = 0;
    int64_t denominator = 0;
  };

  // The clip values read from windows already in memory; each asks the
  // receiving family's claim first.
  QString startTimecode(const QString& path, const MXFHeaderWindows& windows) const;
  int64_t durationInEditUnits(const QString& path, const MXFHeaderWindows& windows) const;
  EditUnit editUnit(const QString& path, const MXFHeaderWindows& windows) const;
};
