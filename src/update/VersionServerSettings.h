#pragma once

#include <QString>

class UserDefaults;

// Where and how to reach the version server. The password is held only here
// and handed to the connector; nothing prints it.
struct VersionServerSettings {
  QString host;
  QString user;
  QString password;
  QString database;
  QString caFile;
  unsigned port = 3306;
  unsigned connectTimeoutSeconds = 5;
  unsigned readTimeoutSeconds = 10;

  bool isConfigured() const { return !host.isEmpty(); }
  static VersionServerSettings fromDefaults(const UserDefaults& defaults);
};
