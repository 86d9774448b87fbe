#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <sys/types.h>

#include <functional>

#include "base/CommandRunner.h"

// Paths of the checkout and the build tree, from the environment ctest sets.
namespace testsupport {

QString sourceDir();
QString binaryDir();
// A generator script in tests/fixtures.
QString fixtureScript(const QString& name);

// A private folder removed after the test; path() has no trailing slash.
class TempDir {
 public:
  TempDir();
  QString path() const { return dir_.path(); }
  QString file(const QString& name) const { return dir_.path() + QLatin1Char('/') + name; }

 private:
  QTemporaryDir dir_;
};

// The folders of one application home inside a private folder: a settings
// file, a thumbnails folder, a temporary root and the bundle (made here).
struct HomeFolders {
  TempDir root;
  QString settingsPath = root.file(QStringLiteral("settings/Fenlo.json"));
  QString thumbnails = root.file(QStringLiteral("thumbnails"));
  QString temporary = root.file(QStringLiteral("tmp"));
  QString bundle = root.file(QStringLiteral("bundle"));

  HomeFolders();
  QString folder(const QString& name) const;  // made on first use
};

bool writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);

// Runs the event loop until `done` holds or `timeoutMs` passes; true when it held.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 30000);

// A short movie made with the ffmpeg tool (testsrc pattern, 25 fps).
bool makeClip(const QString& path, double seconds = 1.0, const QString& size = QStringLiteral("320x180"));

// The user's name as the home folder gives it, which the private temporary
// folder carries.
QString userName();
// The permission bits of the path itself (a link is not followed).
mode_t modeOf(const QString& path);

// Runs a tool that a test needs (ffmpeg, md5sum...) and fails the test on error.
CommandResult runTool(const QString& program, const QStringList& arguments);

// Runs a tool from a short-lived thread of its own. Qt starts processes with
// a vfork whose child runs ThreadSanitizer's interceptors on the starting
// thread's state, so that thread's later synchronisation goes unseen; the
// helper thread gets its arguments by value before it starts, so nothing it
// reads is shared with the caller's later work.
CommandResult runOffMainThread(const QString& program, const QStringList& arguments, int timeoutMs = 30000);

}  // namespace testsupport

// Skips the test when a tool that the real part needs is not installed.
#define FENLO_REQUIRE_TOOL(name)                                         \
  do {                                                                   \
    if (CommandRunner::findExecutable(name).isEmpty())                   \
      GTEST_SKIP() << "tool not installed: " << qPrintable(QString(name)); \
  } while (0)
