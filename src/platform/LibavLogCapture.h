#pragma once

#include <QByteArray>

// Collects what the media libraries log on the calling thread while an
// instance lives, as the ffmpeg tool would print it at its default level
// ("info"): the same line prefixes, control bytes shown as "?", and a run of
// identical lines folded into "Last message repeated N times".
//
// The libraries have one process-wide log callback and level. The callback
// installed here keeps every other thread's messages as quiet as before
// (only those at or below the level in force before the first capture reach
// the console), and the level goes back to that value when the last capture
// on any thread ends.
class LibavLogCapture {
 public:
  LibavLogCapture();
  ~LibavLogCapture();
  LibavLogCapture(const LibavLogCapture&) = delete;
  LibavLogCapture& operator=(const LibavLogCapture&) = delete;

  // Everything captured so far (UTF-8 as the libraries wrote it).
  QByteArray text() const;

 private:
  static void callback(void* context, int level, const char* format, va_list arguments);
  void append(void* context, int level, const char* format, va_list arguments);

  LibavLogCapture* outer_ = nullptr;  // a capture further up this thread's stack
  QByteArray text_;
  QByteArray previous_;
  int repeats_ = 0;
  int printPrefix_ = 1;
};
