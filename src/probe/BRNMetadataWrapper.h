#pragma once

#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>

#include "probe/BRNMediaObject.h"
#include "probe/BRNMetadataKey.h"

// The metadata vocabulary: each identifier's text is its own name.
inline const QString BRNMediaMetadataVideoCodecTitleKey = QStringLiteral("BRNMediaMetadataVideoCodecTitleKey");
inline const QString BRNMediaMetadataAudioCodecTitleKey = QStringLiteral("BRNMediaMetadataAudioCodecTitleKey");
inline const QString BRNMediaMetadataCodecDimensionsKey = QStringLiteral("BRNMediaMetadataCodecDimensionsKey");
inline const QString BRNMediaMetadataCodecDimensionsDescriptionKey =
    QStringLiteral("BRNMediaMetadataCodecDimensionsDescriptionKey");
inline const QString BRNMediaMetadataVideoSampleRateKey = QStringLiteral("BRNMediaMetadataVideoSampleRateKey");
inline const QString BRNMediaMetadataAudioSampleRateKey = QStringLiteral("BRNMediaMetadataAudioSampleRateKey");
inline const QString BRNMediaMetadataVideoBitRateKey = QStringLiteral("BRNMediaMetadataVideoBitRateKey");
inline const QString BRNMediaMetadataAudioBitRateKey = QStringLiteral("BRNMediaMetadataAudioBitRateKey");
inline const QString BRNMediaMetadataVideoDurationKey = QStringLiteral("BRNMediaMetadataVideoDurationKey");
inline const QString BRNMediaMetadataFileSizeKey = QStringLiteral("BRNMediaMetadataFileSizeKey");
inline const QString BRNMediaMetadataGopSizeKey = QStringLiteral("BRNMediaMetadataGopSizeKey");
inline const QString BRNMediaMetadataVideoFileTitleKey = QStringLiteral("BRNMediaMetadataVideoFileTitleKey");
inline const QString BRNMediaMetadataStartTimecodeKey = QStringLiteral("BRNMediaMetadataStartTimecodeKey");
inline const QString BRNMediaMetadataEndTimecodeKey = QStringLiteral("BRNMediaMetadataEndTimecodeKey");
inline const QString BRNMediaMetadataAudioChannelsKey = QStringLiteral("BRNMediaMetadataAudioChannelsKey");
inline const QString BRNMediaMetadataVideoFrameRate = QStringLiteral("BRNMediaMetadataVideoFrameRate");
inline const QString BRNMediaMetadataDropFrameKey = QStringLiteral("BRNMediaMetadataDropFrameKey");
inline const QString BRNMediaMetadataManufacturerNameKey = QStringLiteral("BRNMediaMetadataManufacturerNameKey");
inline const QString BRNMediaMetadataProductsNameKey = QStringLiteral("BRNMediaMetadataProductsNameKey");
inline const QString BRNMediaMetadataUMIDKey = QStringLiteral("BRNMediaMetadataUMIDKey");
inline const QString BRNMediaMetadataModificationDateKey = QStringLiteral("BRNMediaMetadataModificationDateKey");
inline const QString BRNMediaMetadataCreationDateKey = QStringLiteral("BRNMediaMetadataCreationDateKey");
inline const QString BRNMediaMetadataDurationKey = QStringLiteral("BRNMediaMetadataDurationKey");
// The value of every key that has not been filled.
inline const QString BRNMediaMetadataNotFound = QStringLiteral("BRNMediaMetadataNotFound");

using BRNMetadataKeyList = QList<std::shared_ptr<BRNMetadataKey>>;

// An ordered list of metadata keys, one per identifier of the vocabulary,
// filled from a probe. The list is replaced whole on every change, so a list
// fetched earlier stays as it was; the key objects themselves are shared
// with any wrapper they were merged into.
class BRNMetadataWrapper : public BRNMediaObject {
 public:
  // Identifier to description, for the 23 identifiers.
  static QMap<QString, QString> keyDescriptionDictionary();
  // The 23 identifiers in the order a new wrapper lists them.
  static QStringList metadataKeyIdentifiers();
  static std::optional<QString> descriptionForKey(const QString& identifier);
  static QString dateKeyCalendarFormat();  // "%m-%d-%Y-%Hh-%Mm-%Ss"

  BRNMetadataWrapper();
  // The dictionary fills no value: the keys start as not found, as with init.
  explicit BRNMetadataWrapper(const QVariantMap& dictionary);
  BRNMetadataWrapper(const BRNMetadataWrapper&) = delete;
  BRNMetadataWrapper& operator=(const BRNMetadataWrapper&) = delete;

  void initializeMetadataKeys();
  void updateMetadataKeyValuesFromDictionary(const QVariantMap& dictionary);
  // A text, or a value that has a text form (a number); anything else changes nothing.
  void replaceValueForKeyEntryWithIdentifier(const QString& identifier, const QVariant& newValue);
  bool keyExistsWithIdentifier(const QString& identifier) const;
  void addMissingKeysFoundInWrapper(const BRNMetadataWrapper& other);
  void replaceExistingKeysWithThoseInWrapper(const BRNMetadataWrapper& other);

  BRNMetadataKeyList metadataKeys() const;
  void setMetadataKeys(const BRNMetadataKeyList& keys);

  // The value of the first key with that identifier; none when there is none.
  std::optional<QString> valueForIdentifier(const QString& identifier) const;

 private:
  mutable QMutex mutex_;
  BRNMetadataKeyList keys_;
};
