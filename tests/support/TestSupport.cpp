#include "support/TestSupport.h"

#include <memory>
#include <thread>

#include <QFile>

#include <gtest/gtest.h>

namespace testsupport {

QString sourceDir() {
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

bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

CommandResult runTool(const QString& program, const QStringList& arguments) {
  // Off the main thread: a child started from it through Qt's vfork hides
  // that thread's later locking from the thread sanitizer.
  CommandResult result = runOffMainThread(program, arguments);
  EXPECT_TRUE(result.succeeded()) << qPrintable(program) << " failed: " << result.standardError.constData();
  return result;
}

CommandResult runOffMainThread(const QString& program, const QStringList& arguments, int timeoutMs) {
  auto result = std::make_shared<CommandResult>();
  std::thread([result, program, arguments, timeoutMs] { *result = CommandRunner::run(program, arguments, timeoutMs); })
      .join();
  return *result;
}

}  // namespace testsupport
