#include "platform/CommandRunner.h"

#include <QProcess>
#include <QStandardPaths>

#include "platform/Diagnostics.h"

CommandResult CommandRunner::run(const QString& program, const QStringList& arguments, int timeoutMs,
                                 const QByteArray& standardInput) {
  CommandResult result;
  const QString resolved = program.contains(QLatin1Char('/')) ? program : findExecutable(program);
  if (resolved.isEmpty()) {
    Diagnostics::log(QStringLiteral("command not found: %1").arg(program));
    return result;
  }

  QProcess process;
  process.setProgram(resolved);
  process.setArguments(arguments);
  process.start(QIODevice::ReadWrite);
  if (!process.waitForStarted(timeoutMs)) {
    Diagnostics::log(QStringLiteral("could not start %1: %2").arg(resolved, process.errorString()));
    return result;
  }
  result.started = true;
  if (!standardInput.isEmpty()) process.write(standardInput);
  process.closeWriteChannel();

  if (!process.waitForFinished(timeoutMs)) {
    result.timedOut = true;
    Diagnostics::log(QStringLiteral("%1 did not finish within %2 s; stopped").arg(resolved).arg(timeoutMs / 1000));
    process.kill();
    process.waitForFinished(5000);
  }
  result.standardOutput = process.readAllStandardOutput();
  result.standardError = process.readAllStandardError();
  result.crashed = !result.timedOut && process.exitStatus() == QProcess::CrashExit;
  result.exitCode = result.timedOut ? -1 : process.exitCode();
  return result;
}

QString CommandRunner::findExecutable(const QString& name) { return QStandardPaths::findExecutable(name); }
