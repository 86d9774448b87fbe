// Library opens bounded in time even when a read blocks inside the kernel,
// where libavformat's interrupt callback never runs. The test seam makes the
// worker of the chosen step block in a real read(2) of a pipe nobody writes
// (as a read of a hung network file does) until the test releases it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>
#include <QThread>

#include <atomic>
#include <thread>
#include <vector>

#include "base/Diagnostics.h"
#include "platform/LibavInput.h"
#include "platform/LibavToolReport.h"
#include "support/TestSupport.h"

using testsupport::TempDir;

namespace {

// A pipe whose read end blocks the hooked step of one file until released,
// one byte per stuck read; counts the blocking steps that reached a worker.
class StuckRead {
 public:
  StuckRead(const QString& path, const char* step) {
    EXPECT_EQ(::pipe(fds_), 0);
    const int readEnd = fds_[0];
    const std::string wanted = step;
    std::atomic<int>* steps = &steps_;
    LibavInput::setBlockingStepHookForTesting([readEnd, path, wanted, steps](const char* name, const QString& opened) {
      ++*steps;
      if (opened != path || wanted != name) return;
      char byte = 0;
      [[maybe_unused]] const ssize_t got = ::read(readEnd, &byte, 1);
    });
  }
  ~StuckRead() {
    LibavInput::setBlockingStepHookForTesting({});
    release(8);
    // The workers left behind end once their read returns; the test's own
    // time-out bounds this wait.
    waitForAbandoned(0);
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  void release(int reads) const {
    const char bytes[8] = {};
    [[maybe_unused]] const ssize_t put = ::write(fds_[1], bytes, size_t(reads));
  }
  static void waitForAbandoned(int count) {
    while (LibavInput::abandonedWorkers() > count) QThread::msleep(10);
  }
  int steps() const { return steps_.load(); }

 private:
  int fds_[2] = {-1, -1};
  std::atomic<int> steps_{0};
};

QString makeMovie(const TempDir& dir) {
  const QString path = dir.file(QStringLiteral("clip.mov"));
  // Off the main thread: a process started from it hides the main thread's
  // later locking from the thread sanitizer.
  const CommandResult made = testsupport::runOffMainThread(
      QStringLiteral("ffmpeg"),
      {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
       QStringLiteral("-i"), QStringLiteral("testsrc=d=0.2:s=64x48:r=25"), QStringLiteral("-c:v"),
       QStringLiteral("mpeg4"), path});
  EXPECT_TRUE(made.succeeded()) << made.standardError.constData();
  return path;
}

}  // namespace

// Whichever step blocks, the open through the input and the in-process tool
// report answer "timed out" with one log line, and the same file opens once
// nothing blocks.
TEST(LibavInputBounded, BlockedReadAnswersTimedOutAndLeavesTheWorkerBehind) {
  FENLO_REQUIRE_TOOL(QStringLiteral("ffmpeg"));
  TempDir dir;
  const QString path = makeMovie(dir);
  constexpr int kTimeoutMs = 200;
  for (const char* step : {"open", "streamInfo"}) {
    SCOPED_TRACE(step);
    {
      const StuckRead stuck(path, step);
      DiagnosticsCapture capture;
      LibavInput input;
      QString error;
      const bool opened = input.open(path, kTimeoutMs, &error) && input.findStreamInfo(&error);
      EXPECT_FALSE(opened);
      EXPECT_EQ(error, QStringLiteral("timed out"));
      EXPECT_FALSE(input.isOpen());
      EXPECT_EQ(capture.lines().size(), 1) << capture.lines().join(QLatin1Char('\n')).toStdString();
      EXPECT_TRUE(capture.contains(QStringLiteral("did not return in time")));
      EXPECT_FALSE(LibavToolReport::reportForFile(path, path, kTimeoutMs));
      EXPECT_EQ(LibavInput::abandonedWorkers(), 2);
    }
    LibavInput input;
    QString error;
    EXPECT_TRUE(input.open(path, kTimeoutMs * 50, &error) && input.findStreamInfo(&error)) << error.toStdString();
    EXPECT_TRUE(LibavToolReport::reportForFile(path, path, kTimeoutMs * 50));
  }
}

// Stuck reads hold a thread and a descriptor each: once the cap of them is
// left behind, an open that needs a new worker answers "timed out" at once
// (no worker ever runs it) with one log line, and opens start again as soon
// as one stuck read returns.
TEST(LibavInputBounded, StuckReadsAreCappedAndTheCapLiftsWhenOneReturns) {
  FENLO_REQUIRE_TOOL(QStringLiteral("ffmpeg"));
  TempDir dir;
  const QString stuckPath = makeMovie(dir);
  const QString healthy = dir.file(QStringLiteral("healthy.mov"));
  ASSERT_TRUE(QFile::copy(stuckPath, healthy));
  constexpr int kTimeoutMs = 50;
  constexpr int kLongTimeoutMs = 10000;
  const StuckRead stuck(stuckPath, "open");

  std::vector<std::thread> openers;
  std::atomic<int> timedOut{0};
  for (int i = 0; i < LibavInput::kMaxStuckWorkers; ++i) {
    openers.emplace_back([&] {
      LibavInput input;
      QString error;
      if (!input.open(stuckPath, kTimeoutMs, &error) && error == QStringLiteral("timed out")) ++timedOut;
    });
  }
  for (std::thread& opener : openers) opener.join();
  ASSERT_EQ(timedOut.load(), LibavInput::kMaxStuckWorkers);
  ASSERT_EQ(LibavInput::abandonedWorkers(), LibavInput::kMaxStuckWorkers);
  ASSERT_EQ(stuck.steps(), LibavInput::kMaxStuckWorkers);

  {
    DiagnosticsCapture capture;
    LibavInput input;
    QString error;
    EXPECT_FALSE(input.open(healthy, kLongTimeoutMs, &error));
    EXPECT_EQ(error, QStringLiteral("timed out"));
    EXPECT_FALSE(input.isOpen());
    EXPECT_EQ(capture.lines().size(), 1) << capture.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(capture.contains(QStringLiteral("still stuck")));
    EXPECT_FALSE(LibavToolReport::reportForFile(healthy, healthy, kLongTimeoutMs));
    EXPECT_EQ(stuck.steps(), LibavInput::kMaxStuckWorkers);  // refused before any worker
    EXPECT_EQ(LibavInput::abandonedWorkers(), LibavInput::kMaxStuckWorkers);
  }

  stuck.release(1);
  StuckRead::waitForAbandoned(LibavInput::kMaxStuckWorkers - 1);
  LibavInput input;
  QString error;
  EXPECT_TRUE(input.open(healthy, kLongTimeoutMs, &error) && input.findStreamInfo(&error)) << error.toStdString();
  EXPECT_TRUE(LibavToolReport::reportForFile(healthy, healthy, kLongTimeoutMs));
}

// An empty file (a failed copy leaves thousands) is no container: refused
// before any worker runs a step for it.
TEST(LibavInputBounded, EmptyFileIsRefusedBeforeAnyStep) {
  TempDir dir;
  const QString empty = dir.file(QStringLiteral("000000.MXF"));
  ASSERT_TRUE(testsupport::writeFile(empty, {}));
  const StuckRead stuck(empty, "open");
  LibavInput input;
  QString error;
  EXPECT_FALSE(input.open(empty, LibavInput::kDefaultTimeoutMs, &error));
  EXPECT_EQ(error, QStringLiteral("empty file"));
  EXPECT_EQ(stuck.steps(), 0);
}
