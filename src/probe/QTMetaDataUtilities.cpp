#include "probe/QTMetaDataUtilities.h"

#include <QtEndian>

#include <cstring>

#include "base/ByteReader.h"
#include "base/Diagnostics.h"
#include "platform/QTMovie.h"

using namespace QTMetaDataError;

namespace {

OSStatus countItems(const QTMetaData& metaData, FourCharCode storageFormat, FourCharCode keyFormat, int64_t* count) {
  return metaData.getItemCountWithKey(storageFormat, keyFormat, QByteArray(), count);
}

}  // namespace

OSStatus QTMetaDataUtilities::nextMetaDataItem(const QTMetaData& metaData, QTMetaDataItem currentItem,
                                               FourCharCode metaFormat, FourCharCode keyFormat,
                                               QTMetaDataItem* nextItem) {
  return metaData.getNextItem(metaFormat, currentItem, keyFormat, QByteArray(), nextItem);
}

OSStatus QTMetaDataUtilities::nextQuickTimeDataItem(const QTMetaData& metaData, QTMetaDataItem dataItem,
                                                    QTMetaDataItem* nextItem) {
  return nextMetaDataItem(metaData, dataItem, kQTMetaDataStorageFormatQuickTime, kQTMetaDataKeyFormatQuickTime,
                          nextItem);
}

OSStatus QTMetaDataUtilities::nextiTunesLongFormDataItem(const QTMetaData& metaData, QTMetaDataItem dataItem,
                                                         QTMetaDataItem* nextItem) {
  return nextMetaDataItem(metaData, dataItem, kQTMetaDataStorageFormatiTunes, kQTMetaDataKeyFormatiTunesLongForm,
                          nextItem);
}

OSStatus QTMetaDataUtilities::nextiTunesShortFormDataItem(const QTMetaData& metaData, QTMetaDataItem dataItem,
                                                          QTMetaDataItem* nextItem) {
  return nextMetaDataItem(metaData, dataItem, kQTMetaDataStorageFormatiTunes, kQTMetaDataKeyFormatiTunesShortForm,
                          nextItem);
}

OSStatus QTMetaDataUtilities::nextUserDataItem(const QTMetaData& metaData, QTMetaDataItem dataItem,
                                               QTMetaDataItem* nextItem) {
  return nextMetaDataItem(metaData, dataItem, kQTMetaDataStorageFormatUserData, kQTMetaDataKeyFormatUserData,
                          nextItem);
}

OSStatus QTMetaDataUtilities::nextItemForAnyStorageFormat(const QTMetaData& metaData, QTMetaDataItem dataItem,
                                                          QTMetaDataItem* nextItem) {
  return nextMetaDataItem(metaData, dataItem, kQTMetaDataStorageFormatWildcard, kQTMetaDataKeyFormatWildcard,
                          nextItem);
}

OSStatus QTMetaDataUtilities::quickTimeDataStorageFormatCount(const QTMetaData& metaData, int64_t* countPointer) {
  return countItems(metaData, kQTMetaDataStorageFormatQuickTime, kQTMetaDataKeyFormatQuickTime, countPointer);
}

OSStatus QTMetaDataUtilities::iTunesStorageFormatLongFormCount(const QTMetaData& metaData, int64_t* countPointer) {
  return countItems(metaData, kQTMetaDataStorageFormatiTunes, kQTMetaDataKeyFormatiTunesLongForm, countPointer);
}

OSStatus QTMetaDataUtilities::iTunesStorageFormatShortFormCount(const QTMetaData& metaData, int64_t* countPointer) {
  return countItems(metaData, kQTMetaDataStorageFormatiTunes, kQTMetaDataKeyFormatiTunesShortForm, countPointer);
}

OSStatus QTMetaDataUtilities::userDataStorageFormatCount(const QTMetaData& metaData, int64_t* countPointer) {
  return countItems(metaData, kQTMetaDataStorageFormatUserData, kQTMetaDataKeyFormatUserData, countPointer);
}

OSStatus QTMetaDataUtilities::storageFormatCountForAllFormats(const QTMetaData& metaData, int64_t* countPointer) {
  return countItems(metaData, kQTMetaDataStorageFormatWildcard, kQTMetaDataKeyFormatWildcard, countPointer);
}

OSStatus QTMetaDataUtilities::metaDataGetItemValue(const QTMetaData& metaData, QTMetaDataItem dataItem, size_t* size,
                                                   QByteArray* outPointer) {
  size_t valueSize = 0;
  OSStatus status = metaData.getItemValue(dataItem, nullptr, &valueSize);
  if (status != noErr) return status;
  if (size) *size = valueSize;
  if (outPointer == nullptr) return noErr;
  if (outPointer->isEmpty()) outPointer->resize(qsizetype(valueSize));
  size_t room = size_t(outPointer->size());
  QByteArray value;
  status = metaData.getItemValue(dataItem, &value, &room);
  if (status == noErr) std::memcpy(outPointer->data(), value.constData(), size_t(value.size()));
  return status;
}

OSStatus QTMetaDataUtilities::itemPropertyValue(const QTMetaData& metaData, QTMetaDataItem metaDataItem,
                                                FourCharCode propertyClass, FourCharCode propertyId,
                                                QByteArray* propertyValuePointer, size_t* propertyValueSize) {
  FourCharCode type = 0;
  size_t size = 0;
  OSStatus status = metaData.getItemPropertyInfo(metaDataItem, propertyClass, propertyId, &type, &size);
  if (status != noErr) return status;
  QByteArray value;
  status = metaData.getItemProperty(metaDataItem, propertyClass, propertyId, &value);
  if (status != noErr) return status;
  const bool code = type == kQTPropertyTypeCode || type == kQTMetaDataKeyFormatiTunesLongForm ||
                    type == kQTMetaDataKeyFormatiTunesShortForm;
  // A code is stored big-endian; callers get it in host order.
  if (code) {
    if (const std::optional<uint32_t> number = ByteReader(value).readUInt32BE()) qToUnaligned(*number, value.data());
  }
  if (propertyValuePointer) *propertyValuePointer = value;
  if (propertyValueSize) *propertyValueSize = size;
  return noErr;
}

OSStatus QTMetaDataUtilities::addMetaDataValue(const QString& value, FourCharCode key, const QTMovie& movie) {
  OSStatus status = noErr;
  std::unique_ptr<QTMetaData> metaData = QTMetaData::copyMovieMetaData(movie.filePath(), &status);
  if (!metaData) return status;
  QByteArray keyBytes(4, '\0');
  qToBigEndian(key, keyBytes.data());
  // UTF-8, as the item's data type says; one byte per character would garble any non-ASCII text.
  status = metaData->addItem(kQTMetaDataStorageFormatiTunes, kQTMetaDataKeyFormatiTunesShortForm, keyBytes,
                             value.toUtf8(), kQTMetaDataTypeUTF8);
  if (status != noErr) return status;
  return metaData->updateMovieFile();
}

OSStatus QTMetaDataUtilities::removeMetaDataFromMovie(const QTMovie& movie) const {
  OSStatus status = noErr;
  std::unique_ptr<QTMetaData> metaData = QTMetaData::copyMovieMetaData(movie.filePath(), &status);
  if (!metaData) return status;
  QTMetaDataItem item = kQTMetaDataItemUninitialized;
  while (metaData->getNextItem(kQTMetaDataStorageFormatWildcard, kQTMetaDataItemUninitialized,
                               kQTMetaDataKeyFormatWildcard, QByteArray(), &item) == noErr)
    metaData->removeItem(item);
  status = metaData->updateMovieFile();
  if (status != noErr)
    Diagnostics::log(QStringLiteral("Could not remove the metadata of %1 (%2)").arg(movie.filePath()).arg(status));
  return status;
}
