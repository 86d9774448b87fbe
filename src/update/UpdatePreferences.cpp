#include "update/UpdatePreferences.h"

#include "base/UserDefaults.h"
#include "update/BRNDefinitions.h"

namespace UpdatePreferences {

QVariantMap defaultUpdatePreferences() {
  QVariantMap defaults{
      {kServerPort, 3306},
      {kServerCAFile, QStringLiteral("/etc/ssl/certs/ca-certificates.crt")},
      {kModelIdentifier, QStringLiteral("3")},
  };
  // The products' purchase pages have no built-in address: the deployment
  // (or the user, in the preferences) sets them.
  for (unsigned code = 0; code <= 3; ++code)
    defaults.insert(BRNDefinitions::homepagePreferenceKeyForApplication(code), QString());
  return defaults;
}

void registerDefaultUpdatePreferences(UserDefaults& store) { store.registerDefaults(defaultUpdatePreferences()); }

}  // namespace UpdatePreferences
