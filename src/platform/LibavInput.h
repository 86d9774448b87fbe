#pragma once

#include <QMap>
#include <QString>

#include <atomic>
#include <chrono>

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
  // Keeps libav's own console messages to fatal ones (once per process);
  // our callers log what matters themselves.
  static void quietLibraryLog();

 private:
  static int interruptCallback(void* opaque);

  AVFormatContext* context_ = nullptr;
  QString path_;
  std::atomic<std::chrono::steady_clock::rep> deadline_{0};
  std::atomic<bool> timeoutLogged_{false};
};
