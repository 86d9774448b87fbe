// fenlo-player NAME: the separate player. It serves the communication
// protocol on the session bus under the name made from NAME for the
// controller named in FENLO_CONTROLLER_BUS_NAME, and ends with it.
#include <QApplication>
#include <QByteArray>

#include <clocale>
#include <optional>

#include "base/CommandLine.h"
#include "player/PlayerBusName.h"
#include "player/separate/FenloPlayerService.h"

namespace {

CommandLine commandLine() {
  const QString variable = QString::fromLatin1(PlayerBusName::kControllerVariable);
  return CommandLine(QStringLiteral("fenlo-player"),
                     QStringLiteral("usage: %1=BUSNAME fenlo-player NAME\n"
                                    "\n"
                                    "Fenlo's separate player, which Fenlo starts itself: it serves the\n"
                                    "player protocol on the session bus under the name made from NAME,\n"
                                    "for the controller whose bus name is BUSNAME, and ends with it.\n"
                                    "\n"
                                    "  --help     show this text\n"
                                    "  --version  show the version\n")
                         .arg(variable));
}

}  // namespace

int main(int argc, char** argv) {
  // Help and version answer before the window system is reached.
  if (const std::optional<int> status = commandLine().answerHelpOrVersion(CommandLine::argumentsOf(argc, argv)))
    return *status;
  QApplication application(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("Brenlow"));
  QCoreApplication::setApplicationName(QStringLiteral("Fenlo Player"));
  std::setlocale(LC_NUMERIC, "C");
  // A closed player window leaves the player ready for the next clip; it
  // ends with its controller.
  QApplication::setQuitOnLastWindowClosed(false);
  CommandLine line = commandLine();
  if (const std::optional<int> status = line.parse(QCoreApplication::arguments())) return *status;
  const QStringList names = line.positionalArguments();
  if (names.size() != 1) return line.usageError(QStringLiteral("one NAME is needed"));
  const QString controller = QString::fromLocal8Bit(qgetenv(PlayerBusName::kControllerVariable));
  if (controller.isEmpty())
    return line.usageError(
        QStringLiteral("%1 is not set").arg(QString::fromLatin1(PlayerBusName::kControllerVariable)));
  FenloPlayerService service(names.first(), controller);
  if (!service.start()) return 1;
  return QApplication::exec();
}
