#include "update/VersionServer.h"

#include "update/VersionServerConnection.h"

std::optional<QStringList> VersionServer::firstRow(const char* sql, const QStringList& parameters) const {
  VersionServerConnection connection(settings_);
  const std::optional<VersionServerConnection::Rows> rows = connection.query(sql, parameters);
  if (!rows || rows->isEmpty()) return std::nullopt;
  return rows->first();
}

std::optional<QString> VersionServer::serverVersion(const QString& model) const {
  const auto row = firstRow("SELECT version FROM products WHERE products_model = ? LIMIT 1", {model});
  if (!row || row->isEmpty() || row->first().isNull()) return std::nullopt;
  return row->first();
}

bool VersionServer::criticalUpdateNeeded(const QString& model, const QString& localVersion) const {
  const auto row = firstRow("SELECT products_model FROM updates_critical WHERE products_model = ? AND build_number = ? LIMIT 1",
                            {model, localVersion});
  return row && !row->isEmpty();
}

std::optional<QString> VersionServer::upgradeFeeType(const QString& model, const QString& baseVersion) const {
  const auto row = firstRow(
      "SELECT upgrade_fee_type FROM updates_detailed WHERE products_model = ? AND base_version = ? LIMIT 1",
      {model, baseVersion});
  if (!row || row->isEmpty() || row->first().isNull()) return std::nullopt;
  return row->first();
}

std::optional<QStringList> VersionServer::charges(const QString& model) const {
  const auto row = firstRow(
      "SELECT full_price, discount_upgrade_price, minimum_OS FROM updates_charges WHERE products_model = ? LIMIT 1",
      {model});
  if (!row || row->size() != 3) return std::nullopt;
  return row;
}
