#include "update/VersionServerSettings.h"

#include "base/UserDefaults.h"
#include "update/UpdatePreferences.h"

VersionServerSettings VersionServerSettings::fromDefaults(const UserDefaults& defaults) {
  VersionServerSettings settings;
  settings.host = defaults.stringForKey(UpdatePreferences::kServerHost);
  settings.user = defaults.stringForKey(UpdatePreferences::kServerUser);
  settings.password = defaults.stringForKey(UpdatePreferences::kServerPassword);
  settings.database = defaults.stringForKey(UpdatePreferences::kServerDatabase);
  settings.caFile = defaults.stringForKey(UpdatePreferences::kServerCAFile);
  const qint64 port = defaults.integerForKey(UpdatePreferences::kServerPort);
  settings.port = port > 0 && port < 65536 ? unsigned(port) : 3306;
  return settings;
}
