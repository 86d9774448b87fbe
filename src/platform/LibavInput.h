#pragma once

#include <QMap>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

struct AVDictionary;
struct AVFormatContext;

// How an input is opened beyond the defaults.
struct LibavOpenOptions {
  // Demuxer options by name ("scan_all_pmts" = "1"); unknown names are ignored.
  QMap<QByteArray, QByteArray> formatOptions;
  bool nonBlocking = false;  // the container's non-blocking read flag
};

// One opened libavformat input with a bounded life: every read checks a
// deadline through libavformat's interrupt callback, so a damaged or endless
// file ends the open or the read with an error instead of hanging the caller.
// Only regular files are opened: opening a FIFO blocks before any read.
// The open and the stream information pass run on a worker thread the caller
// waits for until the deadline: a read stuck inside the kernel (a hung network
// or user-space file system) never reaches the callback, so the caller then
// answers "timed out" and the worker, holding only its own copies, closes the
// input whenever its read returns (at most kMaxStuckWorkers are left so).
class LibavInput {
 public:
  // Generous: a healthy file opens in milliseconds, one on a slow card in a second or two.
  static constexpr int kDefaultTimeoutMs = 20000;

  LibavInput();
  ~LibavInput();
  LibavInput(const LibavInput&) = delete;
  LibavInput& operator=(const LibavInput&) = delete;

  // Opens the container (the header only); false with the reason in *error.
  bool open(const QString& path, int timeoutMs, QString* error = nullptr,
            const LibavOpenOptions& options = LibavOpenOptions());
  // The stream information pass (reads and decodes a little of the file).
  bool findStreamInfo(QString* error = nullptr);
  void close();

  AVFormatContext* context() const { return context_; }
  bool isOpen() const { return context_ != nullptr; }
  // Gives later reads (decoding a poster) a fresh time budget. The first
  // read stopped by a passed deadline is logged.
  void restartDeadline(int timeoutMs);
  bool deadlinePassed() const;

  // A libav error code as text.
  static QString errorText(int code);
  // The entries of a libav dictionary.
  static QMap<QString, QString> tags(const AVDictionary* dictionary);
  // True when the input's only picture is one still: an image demuxer (a
  // camera's .THM JPEG thumbnail, a PNG) or attached (cover) pictures only.
  static bool isStillImage(const AVFormatContext* context);
  // How long past the deadline the caller still waits for a worker that the
  // interrupt callback is stopping, before leaving it behind.
  static constexpr int kStopGraceMs = 1000;
  // Opens and stream information passes left behind and not yet returned.
  static int abandonedWorkers();
  // Each one left behind holds a thread and a descriptor: while this many
  // are, a step that needs a new thread answers "timed out" at once with one
  // log line (an idle thread kept for the calling thread still takes it;
  // each calling thread has its own, so callers never share a hand-off's
  // lock), so the stuck ones stay within this cap plus the steps already
  // running when it was reached; the first stuck read to return lets new
  // threads start again.
  static constexpr int kMaxStuckWorkers = 4;
  // Tests only: called on the worker thread before each blocking step
  // ("open", "streamInfo") with the file's path; may block there as a stuck
  // read does. Empty for none.
  static void setBlockingStepHookForTesting(std::function<void(const char* step, const QString& path)> hook);

  // Keeps libav's own console messages to fatal ones (once per process);
  // our callers log what matters themselves.
  static void quietLibraryLog();

 private:
  struct Shared;
  static int interruptCallback(void* opaque);
  // Runs step on a worker with the shared state; false when it did not
  // return by the deadline (the state and its context are then the worker's).
  bool runBounded(const char* stepName, std::function<int(AVFormatContext*&)> step, int* result);

  AVFormatContext* context_ = nullptr;
  // What the interrupt callback and a worker use; a worker left behind keeps
  // its own reference.
  std::shared_ptr<Shared> shared_;
};
