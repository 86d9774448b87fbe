// fenlo [PATH...]: the viewer; paths given on the command line are imported
// as if they had been dropped on the group list.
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

  FenloController controller;
  controller.awakeFromNib();
  FenloAppDelegate delegate(&controller);
  QObject::connect(&application, &QCoreApplication::aboutToQuit, &delegate, &FenloAppDelegate::applicationWillTerminate);

  controller.windowMain()->show();
  delegate.applicationDidFinishLaunching();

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
  controller.importPaths(paths, true);
  return QApplication::exec();
}
