#pragma once

#include <QString>

// How the controller and its separate player find each other on the session
// bus. The bus name is the registered name mapped as every registered name
// is (com.brenlow. and its letters and digits), followed by "Pid" and the
// controller's process id: two controllers never share a player name, and
// the suffix survives the mapping.
class PlayerBusName {
 public:
  static const QString kInterface;         // "com.brenlow.FenloCommunicationProtocol"
  static const QString kDetailsInterface;  // "com.brenlow.MovieDetails"
  // The environment variable that carries the controller's unique bus name.
  static const char* const kControllerVariable;  // "FENLO_CONTROLLER_BUS_NAME"

  static QString busNameForRegisteredName(const QString& registeredName);
  static QString busNameForPlayer(const QString& registeredName, qint64 controllerPid);
};
