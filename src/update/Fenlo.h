#pragma once

#include "update/BrenlowApplication.h"

class UserDefaults;

// This application: code 3, title "Fenlo"; the model identifier and the
// release address are settings of the deployment.
class Fenlo : public BrenlowApplication {
 public:
  explicit Fenlo(const UserDefaults& defaults) : defaults_(defaults) {}

  unsigned application() const override { return 3; }
  QString applicationTitle() const override;
  QString applicationId() const override;
  QString downloadFilePath() const override;
  QString homepage() const override;
  QString defaultLocation() const override;
  // The version the build was made with.
  QString localVersion() const override;

 private:
  const UserDefaults& defaults_;
};
