#pragma once

#include <QMutex>
#include <QString>
#include <QVariantMap>

// One entry of the metadata vocabulary: an identifier, its human-readable
// description and the value found for it (as text).
class BRNMetadataKey {
 public:
  // Identifier "", description "" and the value BRNMediaMetadataNotFound.
  BRNMetadataKey();
  BRNMetadataKey(const QString& identifier, const QString& description, const QString& value);
  // initWithCoder: reads the keyed form encodeWithCoder writes.
  explicit BRNMetadataKey(const QVariantMap& coder);
  BRNMetadataKey(const BRNMetadataKey&) = delete;
  BRNMetadataKey& operator=(const BRNMetadataKey&) = delete;

  QString keyDescription() const;
  void setKeyDescription(const QString& description);
  QString keyValue() const;
  void setKeyValue(const QString& value);
  QString keyIdentifier() const;
  void setKeyIdentifier(const QString& identifier);

  // Keyed form under "metaKeyDescription", "metaKeyValue" and "metaKeyId".
  void encodeWithCoder(QVariantMap& coder) const;

  static inline const QString kCoderDescriptionKey = QStringLiteral("metaKeyDescription");
  static inline const QString kCoderValueKey = QStringLiteral("metaKeyValue");
  static inline const QString kCoderIdentifierKey = QStringLiteral("metaKeyId");

 private:
  mutable QMutex mutex_;
  QString description_;
  QString value_;
  QString identifier_;
};
