#pragma once

#include <QString>

class UserDefaults;

// The maker's applications by code: 0 Caddow Pro, 1 Mirefold, 2 Tarnwick,
// 3 Fenlo. A companion is an executable in the install prefix's bin folder.
class BRNDefinitions {
 public:
  static QString titleForApplication(unsigned code);             // "N/A" for other codes
  static QString defaultLocationForApplication(unsigned code);   // "N/A" for other codes
  static QString pathPreferenceKeyForApplication(unsigned code);  // null for codes without one
  // The product page address, a setting per product ("BRNHomepageFor" and the
  // title without spaces); "URL Error" for other codes.
  static QString homepageForApplication(unsigned code, const UserDefaults& defaults);
  static QString homepagePreferenceKeyForApplication(unsigned code);
  // The folder the default locations lie in.
  static QString installedExecutablesFolder();
};
