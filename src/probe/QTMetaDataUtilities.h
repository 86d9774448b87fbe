#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

#include "platform/QTMetaData.h"

class QTMovie;

// Operations on the metadata items stored inside QuickTime movie files:
// walking and counting them per storage format, reading their values and
// properties, adding an iTunes short-form item and removing every item.
// Writes replace the movie file safely (see QTMetaData::updateMovieFile);
// a QTMovie opened before a write keeps showing the file as it was.
class QTMetaDataUtilities {
 public:
  static QTMetaDataUtilities dataUtility() { return QTMetaDataUtilities(); }

  // The item after currentItem (0: the first) in a storage format with a key format.
  static OSStatus nextMetaDataItem(const QTMetaData& metaData, QTMetaDataItem currentItem, FourCharCode metaFormat,
                                   FourCharCode keyFormat, QTMetaDataItem* nextItem);
  static OSStatus nextQuickTimeDataItem(const QTMetaData& metaData, QTMetaDataItem dataItem, QTMetaDataItem* nextItem);
  static OSStatus nextiTunesLongFormDataItem(const QTMetaData& metaData, QTMetaDataItem dataItem,
                                             QTMetaDataItem* nextItem);
  static OSStatus nextiTunesShortFormDataItem(const QTMetaData& metaData, QTMetaDataItem dataItem,
                                              QTMetaDataItem* nextItem);
  static OSStatus nextUserDataItem(const QTMetaData& metaData, QTMetaDataItem dataItem, QTMetaDataItem* nextItem);
  static OSStatus nextItemForAnyStorageFormat(const QTMetaData& metaData, QTMetaDataItem dataItem,
                                              QTMetaDataItem* nextItem);

  static OSStatus quickTimeDataStorageFormatCount(const QTMetaData& metaData, int64_t* countPointer);
  static OSStatus iTunesStorageFormatLongFormCount(const QTMetaData& metaData, int64_t* countPointer);
  static OSStatus iTunesStorageFormatShortFormCount(const QTMetaData& metaData, int64_t* countPointer);
  static OSStatus userDataStorageFormatCount(const QTMetaData& metaData, int64_t* countPointer);
  static OSStatus storageFormatCountForAllFormats(const QTMetaData& metaData, int64_t* countPointer);

  // The item's value; *size gets its size first, and an empty outPointer is
  // made that size before the value is read into it.
  static OSStatus metaDataGetItemValue(const QTMetaData& metaData, QTMetaDataItem dataItem, size_t* size,
                                       QByteArray* outPointer);
  // A property of an item; for 'code', 'itlk' and 'itsk' properties the first
  // 32-bit word is turned from big-endian into host order.
  static OSStatus itemPropertyValue(const QTMetaData& metaData, QTMetaDataItem metaDataItem,
                                    FourCharCode propertyClass, FourCharCode propertyId,
                                    QByteArray* propertyValuePointer, size_t* propertyValueSize);

  // Adds the text (UTF-8) under a four-character iTunes short-form key and
  // writes the movie file back; the status of the addition, or of the write
  // when the write fails.
  static OSStatus addMetaDataValue(const QString& value, FourCharCode key, const QTMovie& movie);
  // Removes every item of every format and writes the movie file back once.
  OSStatus removeMetaDataFromMovie(const QTMovie& movie) const;
};
