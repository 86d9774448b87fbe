#include "platform/LibavLogCapture.h"

extern "C" {
#include <libavutil/log.h>
}

#include <atomic>
#include <cstdarg>
#include <cstring>
#include <mutex>

#include "platform/LibavInput.h"

namespace {

thread_local LibavLogCapture* tCapture = nullptr;

std::mutex gLevelMutex;
int gActiveCaptures = 0;
int gLevelBefore = AV_LOG_FATAL;
// What other threads may still print while a capture has raised the level.
std::atomic<int> gQuietLevel{AV_LOG_FATAL};

// The library's console callback compares this much of a line with the one
// before it when it folds repeats.
constexpr size_t kComparedLength = 1023;

// As the console callback shows a line: control bytes other than backspace,
// tab and the line ends become "?".
void sanitize(QByteArray& line) {
  for (char& c : line) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x08 || (byte > 0x0D && byte < 0x20)) c = '?';
  }
}

}  // namespace

LibavLogCapture::LibavLogCapture() {
  LibavInput::quietLibraryLog();
  static std::once_flag installed;
  std::call_once(installed, [] { av_log_set_callback(&LibavLogCapture::callback); });
  {
    std::lock_guard<std::mutex> lock(gLevelMutex);
    if (gActiveCaptures++ == 0) {
      gLevelBefore = av_log_get_level();
      gQuietLevel.store(gLevelBefore);
      // Some of the library's texts depend on the level in force.
      av_log_set_level(AV_LOG_INFO);
    }
  }
  outer_ = tCapture;
  tCapture = this;
}

LibavLogCapture::~LibavLogCapture() {
  tCapture = outer_;
  std::lock_guard<std::mutex> lock(gLevelMutex);
  if (--gActiveCaptures == 0) av_log_set_level(gLevelBefore);
}

QByteArray LibavLogCapture::text() const {
  if (repeats_ == 0) return text_;
  return text_ + QByteArray("    Last message repeated ") + QByteArray::number(repeats_) + " times\n";
}

void LibavLogCapture::callback(void* context, int level, const char* format, va_list arguments) {
  const int plainLevel = level >= 0 ? (level & 0xff) : level;
  if (LibavLogCapture* capture = tCapture) {
    if (plainLevel <= AV_LOG_INFO) capture->append(context, level, format, arguments);
    return;
  }
  if (plainLevel <= gQuietLevel.load()) av_log_default_callback(context, level, format, arguments);
}

void LibavLogCapture::append(void* context, int level, const char* format, va_list arguments) {
  char buffer[4096];
  va_list copy;
  va_copy(copy, arguments);
  av_log_format_line2(context, level, format, copy, buffer, sizeof buffer, &printPrefix_);
  va_end(copy);
  QByteArray line(buffer);
  const QByteArray compared = line.left(qsizetype(kComparedLength));
  if (printPrefix_ && !line.isEmpty() && !line.endsWith('\r') && compared == previous_) {
    ++repeats_;
    return;
  }
  if (repeats_ > 0) {
    text_ += QByteArray("    Last message repeated ") + QByteArray::number(repeats_) + " times\n";
    repeats_ = 0;
  }
  previous_ = compared;
  sanitize(line);
  text_ += line;
}
