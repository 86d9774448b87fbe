#include "util/ProcessUtilities.h"

#include "base/Diagnostics.h"

namespace {

QString withoutLastLineFeed(const QByteArray& bytes) {
  QString text = QString::fromUtf8(bytes);
  if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
  return text;
}

}  // namespace

CommandResult ProcessUtilities::runShellLine(const QString& commandLine, int timeoutMs) {
  return CommandRunner::run(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), commandLine}, timeoutMs);
}

QString ProcessUtilities::runTerminalCommandAndReturnResult(const QString& commandLine) {
  const CommandResult result = runShellLine(commandLine);
  if (result.succeeded()) return withoutLastLineFeed(result.standardOutput);
  if (!result.started) return QStringLiteral("The shell could not be started.");
  if (result.timedOut) return QStringLiteral("The command did not finish in time and was stopped.");
  const QString report = withoutLastLineFeed(result.standardError);
  if (!report.isEmpty()) return report;
  return result.crashed ? QStringLiteral("The command crashed.")
                        : QStringLiteral("The command exited with status %1.").arg(result.exitCode);
}

bool ProcessUtilities::processIsRunningWithId(int64_t processId, const QString& name) {
  if (processId <= 0) return false;
  // "-o args=" drops the header that Linux ps prints even when no process
  // matches, so "there was output" means "the process exists".
  const CommandResult result = CommandRunner::run(
      QStringLiteral("ps"), {QStringLiteral("-p"), QString::number(processId), QStringLiteral("-o"), QStringLiteral("args=")});
  const QString output = QString::fromUtf8(result.standardOutput).trimmed();
  if (output.isEmpty()) return false;
  const QString lastComponent = output.mid(output.lastIndexOf(QLatin1Char('/')) + 1);
  return lastComponent.contains(name);
}

std::optional<QStringList> ProcessUtilities::allRunningProcesses() {
  const CommandResult result = CommandRunner::run(QStringLiteral("ps"), {QStringLiteral("-A")});
  const QString output = QString::fromUtf8(result.standardOutput);
  if (output.isEmpty()) return std::nullopt;
  return output.split(QStringLiteral("??"));
}
