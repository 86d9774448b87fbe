#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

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

bool writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);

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
