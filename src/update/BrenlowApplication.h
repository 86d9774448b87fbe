#pragma once

#include <QString>

// The description of one of the maker's products, as the update check and
// the launcher need it.
class BrenlowApplication {
 public:
  virtual ~BrenlowApplication() = default;

  // The product's code in the companion table.
  virtual unsigned application() const = 0;
  virtual QString applicationTitle() const = 0;
  // The product's model identifier on the version server.
  virtual QString applicationId() const = 0;
  // Address of the product's current release.
  virtual QString downloadFilePath() const = 0;
  virtual QString homepage() const = 0;
  virtual QString defaultLocation() const = 0;
  // The running build's version text.
  virtual QString localVersion() const = 0;
};
