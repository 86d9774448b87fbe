#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Runs a tool with an argument vector (never through a shell), captures its
// output and bounds its run time. A missing tool, a failed start or a time-out
// is logged once and reported in the result.
struct CommandResult {
  bool started = false;
  bool timedOut = false;
  bool crashed = false;
  int exitCode = -1;
  QByteArray standardOutput;
  QByteArray standardError;

  bool succeeded() const { return started && !timedOut && !crashed && exitCode == 0; }
};

class CommandRunner {
 public:
  static constexpr int kDefaultTimeoutMs = 120000;

  // program is a path or a name looked up on PATH.
  static CommandResult run(const QString& program, const QStringList& arguments,
                           int timeoutMs = kDefaultTimeoutMs, const QByteArray& standardInput = {});

  // The same tool run, started by the main thread: the process belongs to the
  // main thread's event loop, which stays free while the tool runs, and the
  // calling thread waits for the result. On the main thread this is run().
  static CommandResult runStartedOnMainThread(const QString& program, const QStringList& arguments,
                                              int timeoutMs = kDefaultTimeoutMs);

  // The tool's full path on PATH, or an empty text when there is none.
  static QString findExecutable(const QString& name);
};
