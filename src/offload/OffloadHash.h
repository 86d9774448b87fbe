#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

#include <memory>
#include <optional>

struct XXH64_state_s;

// One streaming file hash in one of the formats a media-management manifest
// names: xxh64 (the default: fast enough to hash while copying), md5, sha1.
class OffloadHash {
 public:
  enum class Format { Xxh64, Md5, Sha1 };

  explicit OffloadHash(Format format);
  ~OffloadHash();
  OffloadHash(const OffloadHash&) = delete;
  OffloadHash& operator=(const OffloadHash&) = delete;

  void add(const char* data, qsizetype length);
  // Lower-case hexadecimal of the digest; xxh64 in its canonical big-endian form.
  QString hexDigest() const;

  // The manifest element name ("xxh64", "md5", "sha1").
  static QString name(Format format);
  static std::optional<Format> fromName(const QString& name);
  // The digest of a whole file read with the page cache bypassed where the
  // kernel allows, or none with the reason when it cannot be read.
  static std::optional<QString> ofFile(const QString& path, Format format, QString* reason);

 private:
  static std::optional<QString> ofFileCached(const QString& path, Format format, QString* reason);

  Format format_;
  XXH64_state_s* xxh_ = nullptr;
  std::unique_ptr<QCryptographicHash> crypto_;
};
