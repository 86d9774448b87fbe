/*
 * Describes this application by forwarding: title, location and page come from the shared table
 * under application()'s code, while the model identifier and release address are looked up in the
 * settings at each call rather than stored here.
 */
#include "update/Fenlo.h"

#include "base/UserDefaults.h"
#include "update/BRNDefinitions.h"
#include "update/UpdatePreferences.h"

QString Fenlo::applicationTitle() const { return BRNDefinitions::titleForApplication(application()); }
QString Fenlo::applicationId() const { return defaults_.stringForKey(UpdatePreferences::kModelIdentifier); }
QString Fenlo::downloadFilePath() const { return defaults_.stringForKey(UpdatePreferences::kDownloadAddress); }
QString Fenlo::homepage() const { return BRNDefinitions::homepageForApplication(application(), defaults_); }
QString Fenlo::defaultLocation() const { return BRNDefinitions::defaultLocationForApplication(application()); }
QString Fenlo::localVersion() const { return QStringLiteral(FENLO_VERSION); }
