#include "update/UpdatePreferences.h"

#include "base/UserDefaults.h"

namespace UpdatePreferences {

QVariantMap defaultUpdatePreferences() {
  return {
      {kServerPort, 3306},
      {kServerCAFile, QStringLiteral("/etc/ssl/certs/ca-certificates.crt")},
      {kModelIdentifier, QStringLiteral("3")},
  };
}

void registerDefaultUpdatePreferences(UserDefaults& store) { store.registerDefaults(defaultUpdatePreferences()); }

}  // namespace UpdatePreferences
