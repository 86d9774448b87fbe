// fenlo [PATH...]: the viewer; paths given on the command line are imported
// as if they had been dropped on the group list, by the Fenlo already
// running in this session when there is one.
#include <QApplication>
#include <QTimer>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>

#include "app/FenloAppDelegate.h"
#include "app/FenloController.h"
#include "app/PlayerDispatch.h"
#include "app/FenloMainWindow.h"
#include "base/CommandLine.h"

namespace {

const char kHelp[] =
    "usage: fenlo [PATH...]\n"
    "\n"
    "Opens Fenlo's window and imports each PATH (a camera card, a folder or a\n"
    "clip file) into the group list, as a drop there would. When Fenlo is\n"
    "already running in this session, it takes the paths and this start ends:\n"
    "with status 0, or 1 when it refused one.\n"
    "\n"
    "  --help     show this text\n"
    "  --version  show the version\n"
    "\n"
    "Qt's own options (-platform, -display, ...) are taken as well.\n"
    "Put -- before a PATH that begins with a dash.\n";

CommandLine commandLine() { return CommandLine(QStringLiteral("fenlo"), QString::fromUtf8(kHelp)); }

}  // namespace

int main(int argc, char** argv) {
  // Help and version answer before the window system is reached, so that
  // they work without a display too.
  if (const std::optional<int> status = commandLine().answerHelpOrVersion(CommandLine::argumentsOf(argc, argv)))
    return *status;
  QApplication application(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("Brenlow"));
  QCoreApplication::setApplicationName(QStringLiteral("Fenlo"));
  QCoreApplication::setApplicationVersion(QStringLiteral(FENLO_VERSION));
  QApplication::setWindowIcon(FenloMainWindow::applicationIcon());
  QGuiApplication::setDesktopFileName(QStringLiteral("fenlo"));

  // The toolkit has taken its own options out of the arguments by now.
  CommandLine line = commandLine();
  if (const std::optional<int> status = line.parse(QCoreApplication::arguments())) return *status;
  QStringList paths;
  for (const QString& argument : line.positionalArguments()) {
    const QString path = QFileInfo(argument).absoluteFilePath();
    if (!QFileInfo::exists(path)) {
      std::fprintf(stderr, "fenlo: %s: no such file or folder\n", qPrintable(argument));
      continue;
    }
    paths.append(path);
  }

  // A running Fenlo of this session takes the paths, as a desktop's "open
  // with" would hand them over; two windows on one library would each save
  // their own view of it.
  QString refusal;
  switch (FenloAppDelegate::claimOrHandOff(paths, &refusal)) {
    case FenloAppDelegate::Launch::HandedOff:
      return 0;
    case FenloAppDelegate::Launch::Failed:
      std::fprintf(stderr, "fenlo: the running Fenlo did not take the paths: %s\n", qPrintable(refusal));
      return 1;
    case FenloAppDelegate::Launch::First:
      break;
  }

  FenloController controller;
  controller.awakeFromNib();
  FenloAppDelegate delegate(&controller);
  QObject::connect(&application, &QCoreApplication::aboutToQuit, &delegate, &FenloAppDelegate::applicationWillTerminate);

  controller.windowMain()->show();
  delegate.applicationDidFinishLaunching();
  // The separate player starts once the window is up, so that the first
  // clip chosen loads into a running player rather than waiting for its start.
  // One that ends by itself later (it crashed, say) starts again ahead of the next choice.
  controller.playerDispatch()->setStartAgainWhenLost(true);
  QTimer::singleShot(0, &controller, [&controller] { controller.playerDispatch()->startSeparatePlayerAhead(); });
  controller.importPaths(paths, true);
  return QApplication::exec();
}
