#pragma once

#include <QString>
#include <QStringList>

#include <optional>

#include "update/VersionServerSettings.h"

// The four questions to the version server. Each opens its own connection
// and closes it before answering; a failed connection answers none or NO.
class VersionServer {
 public:
  explicit VersionServer(VersionServerSettings settings) : settings_(std::move(settings)) {}

  const VersionServerSettings& settings() const { return settings_; }
  // products.version of the model.
  std::optional<QString> serverVersion(const QString& model) const;
  // Whether updates_critical lists this build of the model.
  bool criticalUpdateNeeded(const QString& model, const QString& localVersion) const;
  // updates_detailed.upgrade_fee_type for the model and base version.
  std::optional<QString> upgradeFeeType(const QString& model, const QString& baseVersion) const;
  // updates_charges: full_price, discount_upgrade_price, minimum_OS.
  std::optional<QStringList> charges(const QString& model) const;

 private:
  std::optional<QStringList> firstRow(const char* sql, const QStringList& parameters) const;

  VersionServerSettings settings_;
};
