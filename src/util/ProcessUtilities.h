#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

#include "base/CommandRunner.h"

// Shell lines and the process list.
class ProcessUtilities {
 public:
  // Shell lines may run conversions of long clips: bounded, but generously.
  static constexpr int kShellTimeoutMs = 6 * 60 * 60 * 1000;

  // Runs the line with /bin/sh -c, the one place where a shell is the point.
  // Whatever outside text goes into the line must be escaped by the caller.
  static CommandResult runShellLine(const QString& commandLine, int timeoutMs = kShellTimeoutMs);

  // The line's standard output (its last line feed dropped), or, when the
  // line failed, the text of its error report.
  static QString runTerminalCommandAndReturnResult(const QString& commandLine);
  // Whether a process with that identifier runs and the last path component
  // of its command line contains the name.
  static bool processIsRunningWithId(int64_t processId, const QString& name);
  // "ps -A" split at every "??"; none when ps printed nothing.
  static std::optional<QStringList> allRunningProcesses();
};
