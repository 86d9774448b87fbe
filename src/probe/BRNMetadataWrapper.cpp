#include "probe/BRNMetadataWrapper.h"

#include <QMetaType>

#include <algorithm>
#include <array>

namespace {

struct Vocabulary {
  const QString* identifier;
  const char* description;
};

// The order of a new wrapper's keys.
const std::array<Vocabulary, 23> kVocabulary = {{
    {&BRNMediaMetadataVideoCodecTitleKey, "Video Codec"},
    {&BRNMediaMetadataAudioCodecTitleKey, "Audio Codec"},
    {&BRNMediaMetadataCodecDimensionsKey, "Dimensions"},
    {&BRNMediaMetadataCodecDimensionsDescriptionKey, "Dimensions"},
    {&BRNMediaMetadataVideoSampleRateKey, "Video Sample Rate"},
    {&BRNMediaMetadataAudioSampleRateKey, "Audio Sample Rate"},
    {&BRNMediaMetadataVideoBitRateKey, "Video Bitrate"},
    {&BRNMediaMetadataAudioBitRateKey, "Audio Bitrate"},
    {&BRNMediaMetadataVideoDurationKey, "Duration"},
    {&BRNMediaMetadataFileSizeKey, "File Size"},
    {&BRNMediaMetadataGopSizeKey, "Gop Size"},
    {&BRNMediaMetadataVideoFileTitleKey, "File"},
    {&BRNMediaMetadataStartTimecodeKey, "Start Timecode"},
    {&BRNMediaMetadataEndTimecodeKey, "Out Timecode"},
    {&BRNMediaMetadataAudioChannelsKey, "Audio Channels"},
    {&BRNMediaMetadataVideoFrameRate, "Frame Rate"},
    {&BRNMediaMetadataDropFrameKey, "Drop Frame"},
    {&BRNMediaMetadataManufacturerNameKey, "Manufacturer"},
    {&BRNMediaMetadataProductsNameKey, "Product"},
    {&BRNMediaMetadataUMIDKey, "UMID Number"},
    {&BRNMediaMetadataModificationDateKey, "Date Modified"},
    {&BRNMediaMetadataCreationDateKey, "Date Created"},
    {&BRNMediaMetadataDurationKey, "Duration"},
}};

// Values with a text form of their own: texts and numbers. Sizes, dates,
// lists and the like have none and leave a key unchanged.
std::optional<QString> textOf(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::QString:
      return value.toString();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
      return value.toString();
    case QMetaType::Float:  // a single-precision number shows its seven significant digits: 29.97003
      return QString::number(double(value.toFloat()), 'g', 7);
    case QMetaType::Bool:  // a boolean number's text is 1 or 0
      return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default:
      return std::nullopt;
  }
}

}  // namespace

QMap<QString, QString> BRNMetadataWrapper::keyDescriptionDictionary() {
  QMap<QString, QString> dictionary;
  for (const Vocabulary& entry : kVocabulary) dictionary.insert(*entry.identifier, QString::fromLatin1(entry.description));
  return dictionary;
}

QStringList BRNMetadataWrapper::metadataKeyIdentifiers() {
  QStringList identifiers;
  for (const Vocabulary& entry : kVocabulary) identifiers.append(*entry.identifier);
  return identifiers;
}

std::optional<QString> BRNMetadataWrapper::descriptionForKey(const QString& identifier) {
  for (const Vocabulary& entry : kVocabulary)
    if (*entry.identifier == identifier) return QString::fromLatin1(entry.description);
  return std::nullopt;
}

QString BRNMetadataWrapper::dateKeyCalendarFormat() { return QStringLiteral("%m-%d-%Y-%Hh-%Mm-%Ss"); }

BRNMetadataWrapper::BRNMetadataWrapper() { initializeMetadataKeys(); }

BRNMetadataWrapper::BRNMetadataWrapper(const QVariantMap& /*dictionary*/) { initializeMetadataKeys(); }

void BRNMetadataWrapper::initializeMetadataKeys() {
  BRNMetadataKeyList keys;
  for (const Vocabulary& entry : kVocabulary)
    keys.append(std::make_shared<BRNMetadataKey>(*entry.identifier, QString::fromLatin1(entry.description),
                                                 BRNMediaMetadataNotFound));
  setMetadataKeys(keys);
}

void BRNMetadataWrapper::updateMetadataKeyValuesFromDictionary(const QVariantMap& dictionary) {
  for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it)
    replaceValueForKeyEntryWithIdentifier(it.key(), it.value());
}

void BRNMetadataWrapper::replaceValueForKeyEntryWithIdentifier(const QString& identifier, const QVariant& newValue) {
  const std::optional<QString> text = textOf(newValue);
  if (!text) return;
  for (const std::shared_ptr<BRNMetadataKey>& key : metadataKeys())
    if (key->keyIdentifier() == identifier) key->setKeyValue(*text);
}

bool BRNMetadataWrapper::keyExistsWithIdentifier(const QString& identifier) const {
  for (const std::shared_ptr<BRNMetadataKey>& key : metadataKeys())
    if (key->keyIdentifier() == identifier) return true;
  return false;
}

void BRNMetadataWrapper::addMissingKeysFoundInWrapper(const BRNMetadataWrapper& other) {
  const BRNMetadataKeyList own = metadataKeys();
  BRNMetadataKeyList merged = own;
  for (const std::shared_ptr<BRNMetadataKey>& key : other.metadataKeys()) {
    const QString identifier = key->keyIdentifier();
    const bool present = std::any_of(own.cbegin(), own.cend(), [&](const auto& mine) {
      return mine->keyIdentifier() == identifier;
    });
    if (!present) merged.append(key);  // shared, not copied
  }
  setMetadataKeys(merged);
}

void BRNMetadataWrapper::replaceExistingKeysWithThoseInWrapper(const BRNMetadataWrapper& other) {
  addMissingKeysFoundInWrapper(other);
  for (const std::shared_ptr<BRNMetadataKey>& key : other.metadataKeys()) {
    const QString value = key->keyValue();
    if (value != BRNMediaMetadataNotFound) replaceValueForKeyEntryWithIdentifier(key->keyIdentifier(), value);
  }
}

BRNMetadataKeyList BRNMetadataWrapper::metadataKeys() const {
  QMutexLocker lock(&mutex_);
  return keys_;
}

void BRNMetadataWrapper::setMetadataKeys(const BRNMetadataKeyList& keys) {
  QMutexLocker lock(&mutex_);
  keys_ = keys;
}

std::optional<QString> BRNMetadataWrapper::valueForIdentifier(const QString& identifier) const {
  for (const std::shared_ptr<BRNMetadataKey>& key : metadataKeys())
    if (key->keyIdentifier() == identifier) return key->keyValue();
  return std::nullopt;
}
