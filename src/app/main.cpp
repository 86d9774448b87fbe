// fenlo [PATH...]: the viewer; paths given on the command line are imported
// as if they had been dropped on the group list, by the Fenlo already
// running in this session when there is one.
#include <QApplication>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>

#include "app/FenloAppDelegate.h"
#include "app/FenloController.h"
#include "app/FenloMainWindow.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("Brenlow"));
  QCoreApplication::setApplicationName(QStringLiteral("Fenlo"));
  QCoreApplication::setApplicationVersion(QStringLiteral(FENLO_VERSION));
  QApplication::setWindowIcon(FenloMainWindow::applicationIcon());
  QGuiApplication::setDesktopFileName(QStringLiteral("fenlo"));

  QStringList paths;
  const QStringList arguments = QCoreApplication::arguments().mid(1);
  for (const QString& argument : arguments) {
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
  controller.importPaths(paths, true);
  return QApplication::exec();
}
