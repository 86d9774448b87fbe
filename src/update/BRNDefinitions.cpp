/*
 * Answers questions about the maker's applications from one constant table, in which the code is
 * the index. Each lookup goes through companion(), whose null result for a code outside the table
 * becomes that method's own fallback. Page addresses are not in the table: the title gives a
 * settings key, and the stored value is read from there.
 */
#include "update/BRNDefinitions.h"

#include <array>

#include "base/UserDefaults.h"

namespace {

struct Companion {
  const char* title;
  const char* executable;  // in the install prefix's bin folder
  const char* pathKey;     // nullptr: the location is not remembered
};

// The order matters: the index is the application's code, so inserting or swapping a row renumbers
// the applications.
constexpr std::array<Companion, 4> kCompanions{{
    {"Caddow Pro", "caddow-pro", "BRNDefaultPathToCaddowPro"},
    {"Mirefold", "mirefold", "BRNDefaultPathToMirefold"},
    {"Tarnwick", "tarnwick", nullptr},
    {"Fenlo", "fenlo", "BRNDefaultPathToFenlo"},
}};

const Companion* companion(unsigned code) { return code < kCompanions.size() ? &kCompanions[code] : nullptr; }

}  // namespace

QString BRNDefinitions::installedExecutablesFolder() { return QStringLiteral(FENLO_INSTALL_BINDIR); }

QString BRNDefinitions::titleForApplication(unsigned code) {
  const Companion* c = companion(code);
  return c ? QString::fromLatin1(c->title) : QStringLiteral("N/A");
}

QString BRNDefinitions::defaultLocationForApplication(unsigned code) {
  const Companion* c = companion(code);
  return c ? installedExecutablesFolder() + QLatin1Char('/') + QLatin1String(c->executable) : QStringLiteral("N/A");
}

QString BRNDefinitions::pathPreferenceKeyForApplication(unsigned code) {
  const Companion* c = companion(code);
  return c && c->pathKey ? QString::fromLatin1(c->pathKey) : QString();
}

QString BRNDefinitions::homepagePreferenceKeyForApplication(unsigned code) {
  const Companion* c = companion(code);
  if (!c) return QString();
  // Code 0, "Caddow Pro", gives "BRNHomepageForCaddowPro"; renaming a title therefore moves its
  // setting.
  return QStringLiteral("BRNHomepageFor") + QString::fromLatin1(c->title).remove(QLatin1Char(' '));
}

QString BRNDefinitions::homepageForApplication(unsigned code, const UserDefaults& defaults) {
  if (!companion(code)) return QStringLiteral("URL Error");
  return defaults.stringForKey(homepagePreferenceKeyForApplication(code));
}
