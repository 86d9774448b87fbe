#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <cstdint>
#include <memory>

// The movie toolbox's metadata reference: an editable copy of the metadata
// items stored in a movie file, read from the container's tags through
// libavformat and written back by re-muxing (MovieRemuxer).
//
// libavformat merges a QuickTime file's user data ('udta'), iTunes ('ilst')
// and metadata-key ('mdta') items into one set of named tags, so an item's
// storage format is derived from its name:
//   - reverse-DNS names ("com.example.camera.serial")     'mdta' / key format 'mdta'
//   - iTunes short-form names ("title" is '©nam') and other four-character
//     names                                               'itms' / key format 'itsk'
//   - every other name ("handler_name", "iTunSMPB")       'udta' / key format 'udta'
// iTunes long-form ('itlk') items cannot be told apart and appear as 'udta'.
// The container's structure tags (brands, creation time, timecode, the
// writer's "encoder" stamp) are not items.

using FourCharCode = uint32_t;
using QTMetaDataItem = uint64_t;
using OSStatus = int32_t;

constexpr FourCharCode QTFourCharCode(const char (&code)[5]) {
  return (FourCharCode(uint8_t(code[0])) << 24) | (FourCharCode(uint8_t(code[1])) << 16) |
         (FourCharCode(uint8_t(code[2])) << 8) | FourCharCode(uint8_t(code[3]));
}

// Storage and key formats.
constexpr FourCharCode kQTMetaDataStorageFormatWildcard = 0;
constexpr FourCharCode kQTMetaDataStorageFormatQuickTime = QTFourCharCode("mdta");
constexpr FourCharCode kQTMetaDataStorageFormatiTunes = QTFourCharCode("itms");
constexpr FourCharCode kQTMetaDataStorageFormatUserData = QTFourCharCode("udta");
constexpr FourCharCode kQTMetaDataKeyFormatWildcard = 0;
constexpr FourCharCode kQTMetaDataKeyFormatQuickTime = QTFourCharCode("mdta");
constexpr FourCharCode kQTMetaDataKeyFormatiTunesLongForm = QTFourCharCode("itlk");
constexpr FourCharCode kQTMetaDataKeyFormatiTunesShortForm = QTFourCharCode("itsk");
constexpr FourCharCode kQTMetaDataKeyFormatUserData = QTFourCharCode("udta");

// Item properties (class 'mdta').
constexpr FourCharCode kPropertyClass_MetaDataItem = QTFourCharCode("mdta");
constexpr FourCharCode kQTMetaDataItemPropertyID_Value = QTFourCharCode("valu");
constexpr FourCharCode kQTMetaDataItemPropertyID_DataType = QTFourCharCode("dtyp");
constexpr FourCharCode kQTMetaDataItemPropertyID_StorageFormat = QTFourCharCode("sfmt");
constexpr FourCharCode kQTMetaDataItemPropertyID_Key = QTFourCharCode("key ");
constexpr FourCharCode kQTMetaDataItemPropertyID_KeyFormat = QTFourCharCode("keyf");
// Property types: four-character codes stored big-endian, and a native 32-bit number.
constexpr FourCharCode kQTPropertyTypeCode = QTFourCharCode("code");
constexpr FourCharCode kQTPropertyTypeUInt32 = QTFourCharCode("ui32");
constexpr FourCharCode kQTPropertyTypeData = QTFourCharCode("data");

constexpr uint32_t kQTMetaDataTypeUTF8 = 1;
constexpr QTMetaDataItem kQTMetaDataItemUninitialized = 0;

// Status codes of the metadata operations.
namespace QTMetaDataError {
inline constexpr OSStatus noErr = 0;
inline constexpr OSStatus paramErr = -50;
inline constexpr OSStatus fileNotFound = -43;  // the movie file cannot be read
inline constexpr OSStatus writeFailed = -20;   // the movie file cannot be written
inline constexpr OSStatus noMoreItems = -2194;
inline constexpr OSStatus invalidItem = -2195;
inline constexpr OSStatus propertyNotSupported = -2196;
inline constexpr OSStatus unsupportedKey = -2197;  // the container's writer cannot store the item
}  // namespace QTMetaDataError

class QTMetaData {
 public:
  struct Item {
    QTMetaDataItem id = kQTMetaDataItemUninitialized;
    FourCharCode storageFormat = 0;
    FourCharCode keyFormat = 0;
    QByteArray key;    // four bytes for 'itsk'; the name's UTF-8 otherwise
    QByteArray value;  // UTF-8 text
    uint32_t dataType = kQTMetaDataTypeUTF8;
  };

  // QTCopyMovieMetaData: the items of the movie file at path, or none with
  // *status set (fileNotFound when it cannot be read).
  static std::unique_ptr<QTMetaData> copyMovieMetaData(const QString& moviePath, OSStatus* status = nullptr);

  QString moviePath() const { return moviePath_; }
  QList<Item> items() const { return items_; }

  // The first matching item after current (kQTMetaDataItemUninitialized: from
  // the start); a format of 0 matches all, an empty key every key.
  // noMoreItems (and *next = 0) when there is none.
  OSStatus getNextItem(FourCharCode storageFormat, QTMetaDataItem current, FourCharCode keyFormat,
                       const QByteArray& key, QTMetaDataItem* next) const;
  OSStatus getItemCountWithKey(FourCharCode storageFormat, FourCharCode keyFormat, const QByteArray& key,
                               int64_t* count) const;
  OSStatus getItemPropertyInfo(QTMetaDataItem item, FourCharCode propertyClass, FourCharCode propertyId,
                               FourCharCode* type, size_t* size) const;
  // The property's bytes as the toolbox stores them (codes big-endian).
  OSStatus getItemProperty(QTMetaDataItem item, FourCharCode propertyClass, FourCharCode propertyId,
                           QByteArray* value) const;
  // The value's size when value is null; else the value, at most *size bytes when size is given.
  OSStatus getItemValue(QTMetaDataItem item, QByteArray* value, size_t* size) const;

  OSStatus addItem(FourCharCode storageFormat, FourCharCode keyFormat, const QByteArray& key, const QByteArray& value,
                   uint32_t dataType, QTMetaDataItem* added = nullptr);
  OSStatus removeItem(QTMetaDataItem item);

  // Writes the items back into the movie file (safely: a temporary file
  // renamed over the movie). unsupportedKey when the container cannot
  // hold an item, writeFailed when writing failed; the file is
  // unchanged in both cases.
  OSStatus updateMovieFile();
  // Test seam: the rewrite fails after this many bytes (0: never).
  void setFailWriteAfterBytes(int64_t bytes) { failWriteAfterBytes_ = bytes; }

  // The libavformat tag name of an item key, and the item a tag becomes.
  static QString tagNameForItem(const Item& item);
  static Item itemForTag(const QString& name, const QString& value);
  // True for tags that describe the container's structure, not metadata items.
  static bool isStructureTag(const QString& name);

 private:
  const Item* find(QTMetaDataItem id) const;

  QString moviePath_;
  QList<Item> items_;
  QStringList originalTagNames_;
  QTMetaDataItem nextId_ = 1;
  int64_t failWriteAfterBytes_ = 0;
};
