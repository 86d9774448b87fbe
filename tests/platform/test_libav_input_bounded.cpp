// Library opens bounded in time even when a read blocks inside the kernel,
// where libavformat's interrupt callback never runs. The test seam makes the
// worker of the chosen step block in a real read(2) of a pipe nobody writes
// (as a read of a hung network file does) until the test releases it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QThread>

#include "base/Diagnostics.h"
#include "platform/LibavInput.h"
#include "platform/LibavToolReport.h"
#include "support/TestSupport.h"

using testsupport::TempDir;

namespace {

// A pipe whose read end blocks the hooked step of one file until released.
class StuckRead {
 public:
  StuckRead(const QString& path, const char* step) {
    EXPECT_EQ(::pipe(fds_), 0);
    const int readEnd = fds_[0];
    const std::string wanted = step;
    LibavInput::setBlockingStepHookForTesting([readEnd, path, wanted](const char* name, const QString& opened) {
      if (opened != path || wanted != name) return;
      char byte = 0;
      [[maybe_unused]] const ssize_t got = ::read(readEnd, &byte, 1);
    });
  }
  ~StuckRead() {
    LibavInput::setBlockingStepHookForTesting({});
    const char bytes[8] = {};
    [[maybe_unused]] const ssize_t put = ::write(fds_[1], bytes, sizeof bytes);
    // The workers left behind end once their read returns; the test's own
    // time-out bounds this wait.
    while (LibavInput::abandonedWorkers() > 0) QThread::msleep(10);
    ::close(fds_[0]);
    ::close(fds_[1]);
  }

 private:
  int fds_[2] = {-1, -1};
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
