#include "player/PlayerBusName.h"

const QString PlayerBusName::kInterface = QStringLiteral("com.brenlow.FenloCommunicationProtocol");
const QString PlayerBusName::kDetailsInterface = QStringLiteral("com.brenlow.MovieDetails");
const char* const PlayerBusName::kControllerVariable = "FENLO_CONTROLLER_BUS_NAME";

QString PlayerBusName::busNameForRegisteredName(const QString& registeredName) {
  QString name = QStringLiteral("com.brenlow.");
  for (const QChar c : registeredName)
    if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) name.append(c);
  return name;
}

QString PlayerBusName::busNameForPlayer(const QString& registeredName, qint64 controllerPid) {
  return busNameForRegisteredName(registeredName) + QStringLiteral("Pid%1").arg(controllerPid);
}
