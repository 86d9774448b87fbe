#include "base/CommandRunner.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "base/Diagnostics.h"
#include "base/MainThread.h"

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

namespace {

// Handed over with the standard library's lock, which ThreadSanitizer sees
// (Qt's semaphore waits in Qt's own futex code, where it sees nothing).
struct PendingRun {
  CommandResult result;
  bool completed = false;  // main thread only: the run is released once

  void release() {
    {
      const std::lock_guard<std::mutex> lock(mutex);
      done = true;
    }
    doneChanged.notify_all();
  }
  bool waitFor(int milliseconds) {
    std::unique_lock<std::mutex> lock(mutex);
    return doneChanged.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return done; });
  }

 private:
  std::mutex mutex;
  std::condition_variable doneChanged;
  bool done = false;
};

// Runs on the main thread: starts the tool and returns to the event loop; the
// finished signal (or the time-out) completes the run.
void startOnMainThread(const std::shared_ptr<PendingRun>& pending, const QString& program,
                       const QStringList& arguments, int timeoutMs) {
  auto* process = new QProcess(QCoreApplication::instance());
  auto* timer = new QTimer(process);
  timer->setSingleShot(true);
  auto finish = [pending, process, timer](bool timedOut) {
    if (pending->completed) return;
    pending->completed = true;
    timer->stop();
    pending->result.timedOut = timedOut;
    pending->result.standardOutput = process->readAllStandardOutput();
    pending->result.standardError = process->readAllStandardError();
    pending->result.crashed = !timedOut && process->exitStatus() == QProcess::CrashExit;
    pending->result.exitCode = timedOut ? -1 : process->exitCode();
    process->disconnect();
    process->deleteLater();
    pending->release();
  };
  QObject::connect(process, &QProcess::finished, process, [finish] { finish(false); });
  QObject::connect(process, &QProcess::errorOccurred, process, [pending, process, program](QProcess::ProcessError e) {
    if (e != QProcess::FailedToStart || pending->completed) return;
    pending->completed = true;
    Diagnostics::log(QStringLiteral("could not start %1: %2").arg(program, process->errorString()));
    process->disconnect();
    process->deleteLater();
    pending->release();
  });
  QObject::connect(timer, &QTimer::timeout, process, [finish, process, program, timeoutMs] {
    Diagnostics::log(QStringLiteral("%1 did not finish within %2 s; stopped").arg(program).arg(timeoutMs / 1000));
    finish(true);
    process->kill();
  });
  process->setProgram(program);
  process->setArguments(arguments);
  process->start(QIODevice::ReadWrite);
  if (process->state() != QProcess::NotRunning) {
    pending->result.started = true;
    process->closeWriteChannel();
    timer->start(timeoutMs);
  }
}

}  // namespace

CommandResult CommandRunner::runStartedOnMainThread(const QString& program, const QStringList& arguments,
                                                    int timeoutMs) {
  if (MainThread::isMainThread()) return run(program, arguments, timeoutMs);
  const QString resolved = program.contains(QLatin1Char('/')) ? program : findExecutable(program);
  if (resolved.isEmpty()) {
    Diagnostics::log(QStringLiteral("command not found: %1").arg(program));
    return {};
  }
  auto pending = std::make_shared<PendingRun>();
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [pending, resolved, arguments, timeoutMs] { startOnMainThread(pending, resolved, arguments, timeoutMs); },
      Qt::QueuedConnection);
  // The main thread's own time-out ends the run; the extra grace only covers
  // an event loop that has stopped serving (the application quitting).
  if (!pending->waitFor(timeoutMs + 30000)) {
    Diagnostics::log(QStringLiteral("%1: the main thread did not complete the run").arg(resolved));
    CommandResult abandoned;
    abandoned.timedOut = true;
    return abandoned;
  }
  return pending->result;
}

QString CommandRunner::findExecutable(const QString& name) { return QStandardPaths::findExecutable(name); }
