/*
 * Turns a movie's container tags into a list of items with ids, lets callers search and change
 * that list in memory, and writes it back through MovieRemuxer. itemForTag and tagNameForItem
 * translate between libavformat's tag names and item keys, sharing one table of short-form names.
 * Adding or removing an item leaves the file alone; updateMovieFile does the writing. It takes out
 * the tag names seen at load, sets those of the present items, and has the finished temporary file
 * read back before it replaces the movie.
 */
#include "platform/QTMetaData.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <QtEndian>

#include <array>

#include "base/Diagnostics.h"
#include "platform/LibavInput.h"
#include "platform/MovieRemuxer.h"

using namespace QTMetaDataError;

namespace {

// Searched by tag in itemForTag and by key in tagNameForItem, so one row serves both directions.
// Keys must be exactly four bytes, since both read four without looking for the end.
struct ShortFormRow {
  // Where a hexadecimal digit follows the 0xA9 escape, the literal must be split in two, as for
  // ART; otherwise the compiler would take the A into the escape.
  const char* key;  // Latin-1; 0xA9 is the copyright sign
  const char* tag;  // libavformat's name
};

// iTunes short-form atoms and the names libavformat gives them.
constexpr std::array<ShortFormRow, 20> kShortForm = {{
    {"\xa9nam", "title"},    {"\xa9" "ART", "artist"}, {"aART", "album_artist"}, {"\xa9" "alb", "album"},
    {"\xa9" "cmt", "comment"}, {"\xa9" "day", "date"},  {"\xa9" "gen", "genre"},   {"\xa9grp", "grouping"},
    {"\xa9lyr", "lyrics"},   {"\xa9wrt", "composer"},  {"cprt", "copyright"},
    {"desc", "description"}, {"ldes", "synopsis"},    {"tvsh", "show"},         {"tven", "episode_id"},
    {"tvnn", "network"},     {"\xa9mak", "make"},     {"\xa9mod", "model"},     {"\xa9xyz", "location"},
    {"keyw", "keywords"},
}};

// Tags that libavformat makes from the container's structure, not from
// metadata items; "encoder" is the writing library's own stamp, which its
// writers put into every file they make.
constexpr std::array<const char*, 6> kStructureTags = {
    {"major_brand", "minor_version", "compatible_brands", "creation_time", "timecode", "encoder"}};

// Gives the code's characters in reading order on any host: 'mdta' becomes the bytes m, d, t, a.
QByteArray bigEndianCode(FourCharCode code) {
  QByteArray bytes(4, '\0');
  qToBigEndian(code, bytes.data());
  return bytes;
}

// getNextItem and getItemCountWithKey both use this test, so a count agrees with the number of
// steps a walk takes.
bool matches(const QTMetaData::Item& item, FourCharCode storageFormat, FourCharCode keyFormat, const QByteArray& key) {
  return (storageFormat == 0 || item.storageFormat == storageFormat) && (keyFormat == 0 || item.keyFormat == keyFormat) &&
         (key.isEmpty() || item.key == key);
}

// Reopens the written file and compares its tags with what was asked for. Tags in neither list are
// ignored, because a writer may add some of its own, such as its encoder stamp.
bool writerKeepsTags(const QString& path, const QMap<QString, QString>& expected, const QStringList& removed,
                     QString* reason) {
  LibavInput check;
  if (!check.open(path, LibavInput::kDefaultTimeoutMs, reason)) return false;
  const QMap<QString, QString> stored = LibavInput::tags(check.context()->metadata);
  for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
    // A missing name reads as an empty string here, so an item with empty text passes whether the
    // writer stored it or dropped it.
    if (stored.value(it.key()) != it.value()) {
      if (reason) *reason = QStringLiteral("the writer does not keep the item %1").arg(it.key());
      return false;
    }
  }
  for (const QString& name : removed) {
    // A name that was removed and then set again belongs to the loop above; only names without a
    // new value must be gone.
    if (stored.contains(name) && !expected.contains(name)) {
      if (reason) *reason = QStringLiteral("the writer keeps the removed item %1").arg(name);
      return false;
    }
  }
  return true;
}

}  // namespace

bool QTMetaData::isStructureTag(const QString& name) {
  for (const char* tag : kStructureTags)
    if (name == QLatin1String(tag)) return true;
  return false;
}

// The order of the tests decides: the table first, then a dot, then a length of four, then user
// data. So "title" gets the key for 0xA9 nam, "a.bc" is a QuickTime key despite its four
// characters, and "handler_name" is user data. The id stays unset; copyMovieMetaData gives it.
QTMetaData::Item QTMetaData::itemForTag(const QString& name, const QString& value) {
  Item item;
  item.value = value.toUtf8();
  for (const ShortFormRow& row : kShortForm) {
    if (name == QLatin1String(row.tag)) {
      item.storageFormat = kQTMetaDataStorageFormatiTunes;
      item.keyFormat = kQTMetaDataKeyFormatiTunesShortForm;
      item.key = QByteArray(row.key, 4);
      return item;
    }
  }
  // toLatin1 replaces characters it cannot express, so converting back and comparing shows whether
  // the name really fits in four single bytes.
  const QByteArray latin = name.toLatin1();
  if (name.contains(QLatin1Char('.'))) {
    item.storageFormat = kQTMetaDataStorageFormatQuickTime;
    item.keyFormat = kQTMetaDataKeyFormatQuickTime;
    item.key = name.toUtf8();
  } else if (name.size() == 4 && QString::fromLatin1(latin) == name) {
    item.storageFormat = kQTMetaDataStorageFormatiTunes;
    item.keyFormat = kQTMetaDataKeyFormatiTunesShortForm;
    item.key = latin;
  } else {
    item.storageFormat = kQTMetaDataStorageFormatUserData;
    item.keyFormat = kQTMetaDataKeyFormatUserData;
    item.key = name.toUtf8();
  }
  return item;
}

// The inverse of itemForTag, led by the key format alone; the storage format plays no part. Items
// that differ only in storage format therefore share one tag name.
QString QTMetaData::tagNameForItem(const Item& item) {
  if (item.keyFormat == kQTMetaDataKeyFormatiTunesShortForm) {
    for (const ShortFormRow& row : kShortForm)
      if (item.key == QByteArray(row.key, 4)) return QString::fromLatin1(row.tag);
    return QString::fromLatin1(item.key);  // a four-character key of its own
  }
  return QString::fromUtf8(item.key);
}

std::unique_ptr<QTMetaData> QTMetaData::copyMovieMetaData(const QString& moviePath, OSStatus* status) {
  LibavInput input;
  if (!input.open(moviePath, LibavInput::kDefaultTimeoutMs)) {
    if (status) *status = fileNotFound;
    return nullptr;
  }
  auto metaData = std::unique_ptr<QTMetaData>(new QTMetaData);
  metaData->moviePath_ = moviePath;
  // The map is sorted by name, so items and their ids follow the order of tag names, not the order
  // in the file.
  const QMap<QString, QString> tags = LibavInput::tags(input.context()->metadata);
  for (auto it = tags.cbegin(); it != tags.cend(); ++it) {
    if (isStructureTag(it.key())) continue;
    // Remembered so that updateMovieFile can delete the tags whose items were removed. Structure
    // tags are skipped above and so are never in this list.
    metaData->originalTagNames_.append(it.key());
    Item item = itemForTag(it.key(), it.value());
    item.id = metaData->nextId_++;
    metaData->items_.append(item);
  }
  if (status) *status = noErr;
  return metaData;
}

// The pointer leads into items_ and holds only until that list changes.
const QTMetaData::Item* QTMetaData::find(QTMetaDataItem id) const {
  for (const Item& item : items_)
    if (item.id == id) return &item;
  return nullptr;
}

OSStatus QTMetaData::getNextItem(FourCharCode storageFormat, QTMetaDataItem current, FourCharCode keyFormat,
                                 const QByteArray& key, QTMetaDataItem* next) const {
  if (next == nullptr) return paramErr;
  *next = kQTMetaDataItemUninitialized;
  // The place of current is looked up by its id on each call. A removed item can no longer serve
  // as current, so a loop that removes items must fetch the next id first.
  qsizetype start = 0;
  if (current != kQTMetaDataItemUninitialized) {
    while (start < items_.size() && items_[start].id != current) ++start;
    if (start == items_.size()) return invalidItem;
    ++start;
  }
  for (qsizetype i = start; i < items_.size(); ++i) {
    if (matches(items_[i], storageFormat, keyFormat, key)) {
      *next = items_[i].id;
      return noErr;
    }
  }
  return noMoreItems;
}

// Finding nothing is a success with a count of 0, unlike getNextItem, which reports noMoreItems.
OSStatus QTMetaData::getItemCountWithKey(FourCharCode storageFormat, FourCharCode keyFormat, const QByteArray& key,
                                         int64_t* count) const {
  if (count == nullptr) return paramErr;
  *count = 0;
  for (const Item& item : items_)
    if (matches(item, storageFormat, keyFormat, key)) ++*count;
  return noErr;
}

// The id is checked before the class and property, so an unknown id gives invalidItem whatever
// else is asked. Either output may be null when the caller does not need it.
OSStatus QTMetaData::getItemPropertyInfo(QTMetaDataItem id, FourCharCode propertyClass, FourCharCode propertyId,
                                         FourCharCode* type, size_t* size) const {
  const Item* item = find(id);
  if (item == nullptr) return invalidItem;
  if (propertyClass != kPropertyClass_MetaDataItem) return propertyNotSupported;
  FourCharCode propertyType = 0;
  size_t propertySize = 0;
  if (propertyId == kQTMetaDataItemPropertyID_Value) {
    propertyType = kQTPropertyTypeData;
    propertySize = size_t(item->value.size());
  } else if (propertyId == kQTMetaDataItemPropertyID_DataType) {
    propertyType = kQTPropertyTypeUInt32;
    propertySize = sizeof(uint32_t);
  } else if (propertyId == kQTMetaDataItemPropertyID_StorageFormat || propertyId == kQTMetaDataItemPropertyID_KeyFormat) {
    propertyType = kQTPropertyTypeCode;
    propertySize = 4;
  } else if (propertyId == kQTMetaDataItemPropertyID_Key) {
    propertyType = item->keyFormat;  // 'itsk', 'mdta', 'udta'
    propertySize = size_t(item->key.size());
  } else {
    return propertyNotSupported;
  }
  if (type) *type = propertyType;
  if (size) *size = propertySize;
  return noErr;
}

OSStatus QTMetaData::getItemProperty(QTMetaDataItem id, FourCharCode propertyClass, FourCharCode propertyId,
                                     QByteArray* value) const {
  if (value == nullptr) return paramErr;
  // Does all the checking for this method: after noErr the item exists and the property is one of
  // the five known ones, so the last branch below can only be the key.
  const OSStatus status = getItemPropertyInfo(id, propertyClass, propertyId, nullptr, nullptr);
  if (status != noErr) return status;
  const Item* item = find(id);
  if (propertyId == kQTMetaDataItemPropertyID_Value) {
    *value = item->value;
  } else if (propertyId == kQTMetaDataItemPropertyID_DataType) {
    *value = QByteArray(reinterpret_cast<const char*>(&item->dataType), sizeof item->dataType);
  } else if (propertyId == kQTMetaDataItemPropertyID_StorageFormat) {
    *value = bigEndianCode(item->storageFormat);
  } else if (propertyId == kQTMetaDataItemPropertyID_KeyFormat) {
    *value = bigEndianCode(item->keyFormat);
  } else {
    *value = item->key;
  }
  return noErr;
}

// With both pointers given, *size is the limit going in and the length coming out. For a 7-byte
// value, 4 yields the first 4 bytes and 20 yields all 7 with *size set to 7. The limit counts
// bytes, not characters.
OSStatus QTMetaData::getItemValue(QTMetaDataItem id, QByteArray* value, size_t* size) const {
  const Item* item = find(id);
  if (item == nullptr) return invalidItem;
  if (value == nullptr) {
    if (size == nullptr) return paramErr;
    *size = size_t(item->value.size());
    return noErr;
  }
  *value = size ? item->value.left(qsizetype(*size)) : item->value;
  if (size) *size = size_t(value->size());
  return noErr;
}

OSStatus QTMetaData::addItem(FourCharCode storageFormat, FourCharCode keyFormat, const QByteArray& key,
                             const QByteArray& value, uint32_t dataType, QTMetaDataItem* added) {
  // Zero and empty mean "any" in searches, so they cannot describe a stored item.
  if (storageFormat == 0 || keyFormat == 0 || key.isEmpty()) return paramErr;
  if (keyFormat == kQTMetaDataKeyFormatiTunesShortForm && key.size() != 4) return paramErr;
  if (dataType != kQTMetaDataTypeUTF8) return unsupportedKey;  // tags hold text only
  Item item;
  // Ids only grow and are not reused, so the id of a removed item keeps failing instead of naming
  // a newer one.
  item.id = nextId_++;
  item.storageFormat = storageFormat;
  item.keyFormat = keyFormat;
  item.key = key;
  item.value = value;
  item.dataType = dataType;
  items_.append(item);
  if (added) *added = item.id;
  return noErr;
}

// Changes the list only; the tag leaves the file at the next successful updateMovieFile.
OSStatus QTMetaData::removeItem(QTMetaDataItem id) {
  for (qsizetype i = 0; i < items_.size(); ++i) {
    if (items_[i].id == id) {
      items_.removeAt(i);
      return noErr;
    }
  }
  return invalidItem;
}

OSStatus QTMetaData::updateMovieFile() {
  QMap<QString, QString> tags;
  // A tag can hold one value, so when several items map to the same name the last one in the list
  // wins.
  for (const Item& item : items_) tags.insert(tagNameForItem(item), QString::fromUtf8(item.value));

  MovieRemuxer::Edits edits;
  // Removals are applied before additions, so names that still have an item are put back and only
  // the others disappear.
  edits.removeContainerTags = originalTagNames_;
  edits.setContainerTags = tags;
  edits.failAfterBytes = failWriteAfterBytes_;
  // Tells a refused check from a failed write, which rewrite reports alike as false; it decides on
  // the retry and the status returned.
  bool itemsLost = false;
  edits.verify = [&](const QString& temporary, QString* reason) {
    itemsLost = !writerKeepsTags(temporary, tags, originalTagNames_, reason);
    return !itemsLost;
  };
  bool written = MovieRemuxer::rewrite(moviePath_, edits);
  const QString muxer = MovieRemuxer::muxerNameForPath(moviePath_);
  if (!written && itemsLost && (muxer == QLatin1String("mov") || muxer == QLatin1String("mp4"))) {
    // A QuickTime writer keeps names outside its fixed list only as metadata
    // keys; the container's structure tags must not become keys as well.
    edits.muxerOptions.insert(QStringLiteral("movflags"), QStringLiteral("use_metadata_tags"));
    edits.removeContainerTags << QStringLiteral("major_brand") << QStringLiteral("minor_version")
                              << QStringLiteral("compatible_brands");
    // The second attempt may fail before its check runs, and a leftover true would then be
    // reported as unsupportedKey instead of writeFailed.
    itemsLost = false;
    written = MovieRemuxer::rewrite(moviePath_, edits);
  }
  // MovieRemuxer does not log a refusal by the verifier, so that case is logged here.
  if (!written && itemsLost)
    Diagnostics::log(QStringLiteral("Could not rewrite %1: its writer cannot store every metadata item").arg(moviePath_));
  if (!written) return itemsLost ? unsupportedKey : writeFailed;
  // The file now carries these names, so a later update must start from them. After a failure the
  // old list stays, matching the unchanged file.
  originalTagNames_ = tags.keys();
  return noErr;
}
