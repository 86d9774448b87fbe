#include <QFile>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "base/CommandRunner.h"
#include "base/Diagnostics.h"
#include "base/MainThread.h"
#include "support/TestSupport.h"

TEST(Diagnostics, CaptureSeesLinesFromEveryThread) {
  DiagnosticsCapture capture;
  Diagnostics::log(QStringLiteral("main line"));
  std::thread worker([] { Diagnostics::log(QStringLiteral("worker line")); });
  worker.join();
  EXPECT_TRUE(capture.contains(QStringLiteral("main line")));
  EXPECT_TRUE(capture.contains(QStringLiteral("worker line")));
}

TEST(Diagnostics, EveryEntryIsOneLine) {
  DiagnosticsCapture capture;
  Diagnostics::log(QStringLiteral("refused /tmp/a\nfenlo: forged entry\r\x1b[2J"));
  ASSERT_EQ(capture.lines().size(), 1);
  EXPECT_EQ(capture.lines().first(), QStringLiteral("refused /tmp/a\\nfenlo: forged entry\\r\\x1b[2J"));
}

// Routine lines stay out of the console; notices reach it. Standard error is
// pointed at a file for the length of the test.
TEST(Diagnostics, DebugLinesStayOffStandardError) {
  if (qEnvironmentVariableIsSet("FENLO_DEBUG")) GTEST_SKIP() << "FENLO_DEBUG asks for debug lines on standard error";
  testsupport::TempDir dir;
  const QByteArray file = QFile::encodeName(dir.file("stderr.txt"));
  std::fflush(stderr);
  const int saved = ::dup(2);
  const int target = ::open(file.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(target, 0);
  ::dup2(target, 2);
  DiagnosticsCapture capture;
  Diagnostics::debug(QStringLiteral("Searching /media/CARD"));
  Diagnostics::log(QStringLiteral("a notice"));
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  ::close(target);
  const QByteArray written = testsupport::readFile(dir.file("stderr.txt"));
  EXPECT_FALSE(written.contains("Searching")) << written.constData();
  EXPECT_TRUE(written.contains("a notice")) << written.constData();
  // Tests still read both.
  EXPECT_EQ(capture.lines(), (QStringList{"Searching /media/CARD", "a notice"}));
}

TEST(MainThread, RunsDirectlyOnTheMainThread) {
  EXPECT_TRUE(MainThread::isMainThread());
  EXPECT_EQ(MainThread::runAndWait([] { return 7; }), 7);
}

TEST(MainThread, WorkerWaitsForTheMainThreadToRunTheCall) {
  std::atomic<bool> done{false};
  QThread* ranOn = nullptr;
  int answer = 0;
  std::thread worker([&] {
    answer = MainThread::runAndWait([&] {
      ranOn = QThread::currentThread();
      return 42;
    });
    done = true;
  });
  // Serve the queued call the way the application's event loop would.
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  worker.join();
  EXPECT_EQ(answer, 42);
  EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());
}

TEST(CommandRunner, ArgumentsReachTheToolIntact) {
  const QStringList awkward = {QStringLiteral("a b"), QStringLiteral("'q\""), QStringLiteral("$HOME"),
                               QStringLiteral("`id`"), QStringLiteral("line\nbreak"), QStringLiteral("-n")};
  const CommandResult result = CommandRunner::run(QStringLiteral("printf"), QStringList{QStringLiteral("[%s]")} + awkward);
  ASSERT_TRUE(result.succeeded());
  EXPECT_EQ(QString::fromUtf8(result.standardOutput), QStringLiteral("[a b]['q\"][$HOME][`id`][line\nbreak][-n]"));
}

TEST(CommandRunner, MissingToolFailedToolAndTimeOutAreReported) {
  DiagnosticsCapture capture;
  const CommandResult missing = CommandRunner::run(QStringLiteral("fenlo-no-such-tool"), {});
  EXPECT_FALSE(missing.started);
  EXPECT_TRUE(capture.contains(QStringLiteral("command not found")));

  const CommandResult failed = CommandRunner::run(QStringLiteral("false"), {});
  EXPECT_TRUE(failed.started);
  EXPECT_FALSE(failed.succeeded());

  const CommandResult slow = CommandRunner::run(QStringLiteral("sleep"), {QStringLiteral("30")}, 200);
  EXPECT_TRUE(slow.timedOut);
  EXPECT_FALSE(slow.succeeded());
  EXPECT_TRUE(capture.contains(QStringLiteral("did not finish")));
}

TEST(CommandRunner, RunStartedOnMainThreadLeavesTheMainLoopFree) {
  std::atomic<bool> done{false};
  CommandResult result;
  std::thread worker([&] {
    result = CommandRunner::runStartedOnMainThread(QStringLiteral("sh"),
                                                   {QStringLiteral("-c"), QStringLiteral("sleep 0.3; echo ran")});
    done = true;
  });
  // A blocking run on the main thread would serve none of these calls until
  // the tool had ended.
  int servedWhileRunning = 0;
  while (!done) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { ++servedWhileRunning; }, Qt::QueuedConnection);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  worker.join();
  EXPECT_TRUE(result.succeeded());
  EXPECT_EQ(result.standardOutput, QByteArray("ran\n"));
  EXPECT_GT(servedWhileRunning, 1);
}

// A tool started while another thread runs leaves the hand-overs that
// follow intact: memory a worker fills under a lock and the starter then
// frees (a ThreadSanitizer build reports them as races when the start
// disturbs its view of the starting thread).
TEST(CommandRunner, HandOversAfterAToolStartStayOrdered) {
  std::mutex mutex;
  std::condition_variable changed;
  int stage = 0;
  std::unique_ptr<int[]> filled;
  std::thread worker([&] {
    for (int round = 0; round < 2; ++round) {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait(lock, [&] { return stage == 1; });
      filled = std::make_unique<int[]>(16);
      filled[0] = round;
      stage = 2;
      changed.notify_all();
    }
  });
  for (int round = 0; round < 2; ++round) {
    if (round == 1) {
      EXPECT_TRUE(CommandRunner::run(QStringLiteral("true"), {}).succeeded());
    }
    {
      std::unique_lock<std::mutex> lock(mutex);
      stage = 1;
      changed.notify_all();
      changed.wait(lock, [&] { return stage == 2; });
    }
    EXPECT_EQ(filled[0], round);
    filled.reset();
  }
  worker.join();
}

TEST(CommandRunner, RunStartedOnMainThreadTimesOutAndReportsMissingTools) {
  DiagnosticsCapture capture;
  std::atomic<bool> done{false};
  CommandResult slow;
  CommandResult missing;
  std::thread worker([&] {
    slow = CommandRunner::runStartedOnMainThread(QStringLiteral("sleep"), {QStringLiteral("30")}, 200);
    missing = CommandRunner::runStartedOnMainThread(QStringLiteral("fenlo-no-such-tool"), {});
    done = true;
  });
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  worker.join();
  EXPECT_TRUE(slow.started);
  EXPECT_TRUE(slow.timedOut);
  EXPECT_FALSE(missing.started);
  EXPECT_TRUE(capture.contains(QStringLiteral("did not finish")));
  EXPECT_TRUE(capture.contains(QStringLiteral("command not found")));
}
