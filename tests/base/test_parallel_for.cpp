// The one parallel-for: worker count, cancelling, and the main thread kept
// serving while its workers need it.
#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/MainThread.h"
#include "base/ParallelFor.h"

TEST(ParallelFor, WorkerCountIsTheRequestOrOnePerCore) {
  EXPECT_EQ(ParallelFor::workerCount(3), 3);
  EXPECT_EQ(ParallelFor::workerCount(0), std::max(1, QThread::idealThreadCount()));
  EXPECT_EQ(ParallelFor::workerCount(-2), std::max(1, QThread::idealThreadCount()));
}

TEST(ParallelFor, CancelledRunStartsNoMoreWorkAndDeliversOnlyWhatRan) {
  for (int workers : {0, 1, 4}) {
    std::atomic<int> calls{0};
    std::atomic<bool> cancel{false};
    QList<qsizetype> delivered;
    ParallelFor::run(
        1000, workers,
        [&](qsizetype i) {
          ++calls;
          if (i == 5) cancel = true;
        },
        [&](qsizetype i) { delivered << i; }, [&] { return cancel.load(); });
    // Each worker may have claimed one index before it saw the cancel.
    EXPECT_LE(calls.load(), 6 + workers) << workers;
    EXPECT_EQ(delivered.size(), calls.load()) << workers;
    for (qsizetype i = 1; i < delivered.size(); ++i) EXPECT_LT(delivered[i - 1], delivered[i]) << workers;
  }
}

TEST(ParallelFor, WorkersThatNeedTheMainThreadFinishWhenRunOnIt) {
  ASSERT_TRUE(MainThread::isMainThread());
  std::atomic<int> servedOnMain{0};
  QThread* main = QThread::currentThread();
  ParallelFor::run(40, 4, [&](qsizetype) {
    MainThread::runAndWait([&] {
      if (QThread::currentThread() == main) ++servedOnMain;
    });
  });
  EXPECT_EQ(servedOnMain.load(), 40);
}

TEST(ParallelFor, WorkersRunOffTheCallingThread) {
  std::atomic<int> onCaller{0};
  const std::thread::id caller = std::this_thread::get_id();
  ParallelFor::run(20, 3, [&](qsizetype) {
    if (std::this_thread::get_id() == caller) ++onCaller;
  });
  EXPECT_EQ(onCaller.load(), 0);
}
