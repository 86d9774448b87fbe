// fenlo-player NAME: the separate player. It serves the communication
// protocol on the session bus under the name made from NAME for the
// controller named in FENLO_CONTROLLER_BUS_NAME, and ends with it.
#include <QApplication>
#include <QByteArray>

#include <clocale>
#include <cstdio>

#include "player/PlayerBusName.h"
#include "player/separate/FenloPlayerService.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("Brenlow"));
  QCoreApplication::setApplicationName(QStringLiteral("Fenlo Player"));
  std::setlocale(LC_NUMERIC, "C");
  // A closed player window leaves the player ready for the next clip; it
  // ends with its controller.
  QApplication::setQuitOnLastWindowClosed(false);
  const QStringList arguments = QCoreApplication::arguments();
  const QString controller = QString::fromLocal8Bit(qgetenv(PlayerBusName::kControllerVariable));
  if (arguments.size() != 2 || controller.isEmpty()) {
    std::fprintf(stderr, "usage: %s=BUSNAME fenlo-player NAME\n", PlayerBusName::kControllerVariable);
    return 2;
  }
  FenloPlayerService service(arguments.at(1), controller);
  if (!service.start()) return 1;
  return QApplication::exec();
}
