#include "platform/LibavInput.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include <sys/stat.h>

#include <mutex>

#include "base/Diagnostics.h"

LibavInput::LibavInput() { quietLibraryLog(); }

LibavInput::~LibavInput() { close(); }

void LibavInput::quietLibraryLog() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_FATAL); });
}

int LibavInput::interruptCallback(void* opaque) {
  auto* self = static_cast<LibavInput*>(opaque);
  if (!self->deadlinePassed()) return 0;
  if (!self->timeoutLogged_.exchange(true))
    Diagnostics::log(QStringLiteral("Reading %1 took too long; stopped").arg(self->path_));
  return 1;
}

void LibavInput::restartDeadline(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  deadline_.store(deadline.time_since_epoch().count());
}

bool LibavInput::deadlinePassed() const {
  return std::chrono::steady_clock::now().time_since_epoch().count() > deadline_.load();
}

bool LibavInput::open(const QString& path, int timeoutMs, QString* error, const LibavOpenOptions& options) {
  close();
  auto fail = [error](const QString& reason) {
    if (error) *error = reason;
    return false;
  };
  const QByteArray encoded = path.toUtf8();
  struct stat info {};
  if (path.isEmpty() || ::stat(encoded.constData(), &info) != 0) return fail(QStringLiteral("no such file"));
  if (!S_ISREG(info.st_mode)) return fail(QStringLiteral("not a regular file"));

  AVFormatContext* context = avformat_alloc_context();
  if (context == nullptr) return fail(QStringLiteral("out of memory"));
  path_ = path;
  timeoutLogged_ = false;
  restartDeadline(timeoutMs);
  context->interrupt_callback.callback = &LibavInput::interruptCallback;
  context->interrupt_callback.opaque = this;
  if (options.nonBlocking) context->flags |= AVFMT_FLAG_NONBLOCK;
  AVDictionary* formatOptions = nullptr;
  for (auto it = options.formatOptions.cbegin(); it != options.formatOptions.cend(); ++it)
    av_dict_set(&formatOptions, it.key().constData(), it.value().constData(), 0);
  // "file:" keeps a name such as "x:y.mov" or "concat:..." from picking another protocol.
  const QByteArray url = QByteArrayLiteral("file:") + encoded;
  const int result = avformat_open_input(&context, url.constData(), nullptr, &formatOptions);
  av_dict_free(&formatOptions);  // what the demuxer did not take
  if (result < 0) {  // avformat_open_input frees the context on failure
    return fail(deadlinePassed() ? QStringLiteral("timed out") : errorText(result));
  }
  context_ = context;
  return true;
}

bool LibavInput::findStreamInfo(QString* error) {
  if (context_ == nullptr) return false;
  const int result = avformat_find_stream_info(context_, nullptr);
  if (result < 0) {
    if (error) *error = deadlinePassed() ? QStringLiteral("timed out") : errorText(result);
    return false;
  }
  return true;
}

void LibavInput::close() {
  if (context_ != nullptr) avformat_close_input(&context_);
  context_ = nullptr;
}

QString LibavInput::errorText(int code) {
  char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, buffer, sizeof buffer);
  return QString::fromUtf8(buffer);
}

QMap<QString, QString> LibavInput::tags(const AVDictionary* dictionary) {
  QMap<QString, QString> result;
  const AVDictionaryEntry* entry = nullptr;
  while ((entry = av_dict_get(dictionary, "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr)
    result.insert(QString::fromUtf8(entry->key), QString::fromUtf8(entry->value));
  return result;
}

bool LibavInput::isStillImage(const AVFormatContext* context) {
  if (context == nullptr) return false;
  bool picture = false;
  bool moving = false;
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    const AVStream* stream = context->streams[i];
    if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
    picture = true;
    if (!(stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) moving = true;
  }
  if (!picture) return false;
  const QByteArray name(context->iformat && context->iformat->name ? context->iformat->name : "");
  const bool imageDemuxer = name == "image2" || name == "image2pipe" || name.endsWith("_pipe");
  return imageDemuxer || !moving;
}
