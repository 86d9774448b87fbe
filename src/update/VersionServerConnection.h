#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "update/VersionServerSettings.h"

struct st_mysql;

// One connection to the version server, opened by the constructor and
// closed by the destructor. TLS is required and the server's certificate
// must chain to the configured CA file and name the host; there is no
// fallback to an unencrypted link. Queries are prepared statements whose
// values are bound, never pasted into the SQL.
class VersionServerConnection {
 public:
  using Rows = QList<QStringList>;
  // Limits on what a server may send back.
  static constexpr int kMaximumRows = 64;
  static constexpr unsigned long kMaximumColumnBytes = 4096;

  explicit VersionServerConnection(const VersionServerSettings& settings);
  ~VersionServerConnection();
  VersionServerConnection(const VersionServerConnection&) = delete;
  VersionServerConnection& operator=(const VersionServerConnection&) = delete;

  bool isOpen() const { return mysql_ != nullptr; }
  // The rows of text columns (a SQL NULL is a null QString); none, logged,
  // when the statement fails.
  std::optional<Rows> query(const char* sql, const QStringList& parameters);

 private:
  void logFailure(const QString& what, const char* detail) const;

  st_mysql* mysql_ = nullptr;
  QString password_;
};
