#pragma once

#include <QString>
#include <QUrl>

// Starting a companion application: an existing executable regular file,
// run with an argument vector (never through a shell).
class CompanionLauncher {
 public:
  // Empty when the path names an executable regular file (links followed);
  // otherwise why it does not.
  static QString whyNotLaunchable(const QString& path);
  // Starts the executable detached, without arguments; false with *reason.
  static bool launch(const QString& path, QString* reason);
  // Product pages open only as http or https addresses.
  static bool purchaseAddressIsAllowed(const QUrl& address);
};
