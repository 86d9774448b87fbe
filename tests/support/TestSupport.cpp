/*
 * Gives tests their paths, private folders, small file helpers, an event-loop wait and a way to
 * run outside tools. Tools take one route: runTool and makeClip both go through runOffMainThread,
 * which blocks the caller until the tool ends. The file helpers report failure by their return
 * value, while TempDir and runTool also record a gtest failure.
 */
#include "support/TestSupport.h"

#include <memory>
#include <thread>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace testsupport {

QString sourceDir() {
  // A variable that is set but empty counts as unset, and the path compiled in is used.
  const QByteArray dir = qgetenv("FENLO_SOURCE_DIR");
  return dir.isEmpty() ? QStringLiteral(FENLO_TEST_SOURCE_DIR) : QString::fromLocal8Bit(dir);
}

QString binaryDir() {
  const QByteArray dir = qgetenv("FENLO_BINARY_DIR");
  return dir.isEmpty() ? QStringLiteral(FENLO_TEST_BINARY_DIR) : QString::fromLocal8Bit(dir);
}

QString fixtureScript(const QString& name) { return sourceDir() + QStringLiteral("/tests/fixtures/") + name; }

TempDir::TempDir() : dir_(QDir::tempPath() + QStringLiteral("/fenlo-test-XXXXXX")) {
  EXPECT_TRUE(dir_.isValid()) << "cannot create a temporary folder";
}

// The member initializers have set the paths by now. Just these two folders are made; the
// thumbnails folder and the settings file's folder don't exist until something creates them.
HomeFolders::HomeFolders() {
  QDir().mkpath(temporary);
  QDir().mkpath(bundle);
}

QString HomeFolders::folder(const QString& name) const {
  const QString path = root.file(name);
  QDir().mkpath(path);
  return path;
}

// The condition is tested before the clock, so one that already holds succeeds even with a timeout
// of 0. A slow `done` can overrun the limit, since time is checked between calls.
bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeoutMs) return false;
    // Handling events here lets timers, signals and process notices that `done` may depend on
    // arrive while the test waits.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

bool makeClip(const QString& path, double seconds, const QString& size) {
  QDir().mkpath(QFileInfo(path).path());
  const CommandResult result = runOffMainThread(
      QStringLiteral("ffmpeg"),
      {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
       QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
       QStringLiteral("testsrc=duration=%1:size=%2:rate=25").arg(seconds).arg(size), QStringLiteral("-pix_fmt"),
       QStringLiteral("yuv420p"), path});
  return result.succeeded() && QFileInfo(path).size() > 0;
}

QString userName() { return QFileInfo(QDir::homePath()).fileName(); }

mode_t modeOf(const QString& path) {
  struct stat info {};
  ::lstat(QFile::encodeName(path).constData(), &info);
  // Drops the file type and keeps the permission bits with setuid, setgid and sticky.
  return info.st_mode & 07777;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return file.write(bytes) == bytes.size();
}

// An unreadable file and an empty one both give empty bytes; callers that must tell them apart
// need their own check.
QByteArray readFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

CommandResult runTool(const QString& program, const QStringList& arguments) {
  // Off the main thread: a child started from it through Qt's vfork hides
  // that thread's later locking from the thread sanitizer.
  CommandResult result = runOffMainThread(program, arguments);
  // EXPECT records the failure but lets the test go on, so the caller still gets the result.
  EXPECT_TRUE(result.succeeded()) << qPrintable(program) << " failed: " << result.standardError.constData();
  return result;
}

CommandResult runOffMainThread(const QString& program, const QStringList& arguments, int timeoutMs) {
  // The join makes the thread's write to the result finish before it is read below. The caller's
  // event loop stands still meanwhile.
  auto result = std::make_shared<CommandResult>();
  std::thread([result, program, arguments, timeoutMs] { *result = CommandRunner::run(program, arguments, timeoutMs); })
      .join();
  return *result;
}

}  // namespace testsupport
