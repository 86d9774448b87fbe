#include "probe/BRNMetadataKey.h"

#include "probe/BRNMetadataWrapper.h"

BRNMetadataKey::BRNMetadataKey() : value_(BRNMediaMetadataNotFound) {}

BRNMetadataKey::BRNMetadataKey(const QString& identifier, const QString& description, const QString& value)
    : description_(description), value_(value), identifier_(identifier) {}

BRNMetadataKey::BRNMetadataKey(const QVariantMap& coder)
    : description_(coder.value(kCoderDescriptionKey).toString()),
      value_(coder.value(kCoderValueKey).toString()),
      identifier_(coder.value(kCoderIdentifierKey).toString()) {}

QString BRNMetadataKey::keyDescription() const {
  QMutexLocker lock(&mutex_);
  return description_;
}

void BRNMetadataKey::setKeyDescription(const QString& description) {
  QMutexLocker lock(&mutex_);
  description_ = description;
}

QString BRNMetadataKey::keyValue() const {
  QMutexLocker lock(&mutex_);
  return value_;
}

void BRNMetadataKey::setKeyValue(const QString& value) {
  QMutexLocker lock(&mutex_);
  value_ = value;
}

QString BRNMetadataKey::keyIdentifier() const {
  QMutexLocker lock(&mutex_);
  return identifier_;
}

void BRNMetadataKey::setKeyIdentifier(const QString& identifier) {
  QMutexLocker lock(&mutex_);
  identifier_ = identifier;
}

void BRNMetadataKey::encodeWithCoder(QVariantMap& coder) const {
  QMutexLocker lock(&mutex_);
  coder.insert(kCoderDescriptionKey, description_);
  coder.insert(kCoderValueKey, value_);
  coder.insert(kCoderIdentifierKey, identifier_);
}
