#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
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
