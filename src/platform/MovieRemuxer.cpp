#include "platform/MovieRemuxer.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/mem.h>
}

#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "base/Diagnostics.h"
#include "base/ReplacementFile.h"
#include "platform/LibavInput.h"
#include "platform/LibavPointers.h"

namespace {

// A stalled read (a file on a dead network share) ends the rewrite after
// this long without progress; a long movie may take as long as it needs.
constexpr int kInactivityTimeoutMs = 60000;
constexpr int kWriteBufferSize = 1 << 16;

struct MuxerRow {
  const char* extension;
  const char* muxer;
};
// Extensions whose muxer libavformat would not guess well by itself: "m4v"
// would pick the raw MPEG-4 video writer, "mts" would pick nothing.
constexpr std::array<MuxerRow, 15> kMuxers = {{
    {"mov", "mov"},     {"qt", "mov"},      {"mp4", "mp4"},   {"m4v", "mp4"},     {"m4a", "mp4"},
    {"3gp", "3gp"},     {"3g2", "3g2"},     {"mxf", "mxf"},   {"avi", "avi"},     {"dv", "dv"},
    {"dif", "dv"},      {"ts", "mpegts"},   {"mts", "mpegts"}, {"m2ts", "mpegts"}, {"mkv", "matroska"},
}};

bool isQuickTimeFamily(const AVOutputFormat* format) {
  const QByteArray name(format->name);
  return name == "mov" || name == "mp4" || name == "3gp" || name == "3g2" || name == "ipod";
}

// The temporary file the new movie is written to, beside the original so
// that the final rename never crosses a file system.
class TemporaryOutput {
 public:
  explicit TemporaryOutput(const QString& target) {
    const QFileInfo info(target);
    path_ = info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".fenlo-XXXXXX");
    QByteArray pattern = QFile::encodeName(path_);
    fd_ = ::mkstemp(pattern.data());
    created_ = fd_ >= 0;
    if (created_) path_ = QFile::decodeName(pattern);
  }
  ~TemporaryOutput() {
    closeFile();
    if (created_ && !committed_) ::unlink(QFile::encodeName(path_).constData());
  }
  TemporaryOutput(const TemporaryOutput&) = delete;
  TemporaryOutput& operator=(const TemporaryOutput&) = delete;

  bool isOpen() const { return fd_ >= 0; }
  QString path() const { return path_; }
  int64_t written() const { return written_; }
  void setFailAfterBytes(int64_t bytes) { failAfter_ = bytes; }

  static int writePacket(void* opaque, uint8_t* buffer, int size) {
    auto* self = static_cast<TemporaryOutput*>(opaque);
    if (self->failAfter_ > 0 && self->position_ + size > self->failAfter_) return AVERROR(EIO);
    int done = 0;
    while (done < size) {
      const ssize_t n = ::pwrite(self->fd_, buffer + done, size_t(size - done), off_t(self->position_ + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return AVERROR(errno ? errno : EIO);
      done += int(n);
    }
    self->position_ += size;
    self->written_ = std::max(self->written_, self->position_);
    return size;
  }

  static int64_t seek(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<TemporaryOutput*>(opaque);
    switch (whence & ~AVSEEK_FORCE) {
      case AVSEEK_SIZE:
        return self->written_;
      case SEEK_SET:
        self->position_ = offset;
        break;
      case SEEK_CUR:
        self->position_ += offset;
        break;
      case SEEK_END:
        self->position_ = self->written_ + offset;
        break;
      default:
        return AVERROR(EINVAL);
    }
    return self->position_ < 0 ? AVERROR(EINVAL) : self->position_;
  }

  // Closes the file and moves it over the original, as every atomic write does.
  bool commit(const QString& target, QString* error) {
    closeFile();
    QString reason;
    if (!ReplacementFile::moveIntoPlace(path_, target, true, &reason))
      return fail(error, QStringLiteral("cannot %1").arg(reason));
    committed_ = true;
    return true;
  }

  static bool fail(QString* error, const QString& reason) {
    if (error) *error = reason;
    return false;
  }
  void closeFile() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  QString path_;
  int fd_ = -1;
  bool created_ = false;
  int64_t position_ = 0;
  int64_t written_ = 0;
  int64_t failAfter_ = 0;
  bool committed_ = false;
};

struct OutputContext {
  AVFormatContext* context = nullptr;
  AVIOContext* io = nullptr;
  ~OutputContext() {
    if (io != nullptr) {
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
    avformat_free_context(context);
  }
};

void applyTagEdits(AVDictionary** tags, bool removeAll, const QStringList& remove, const QMap<QString, QString>& set) {
  if (removeAll) av_dict_free(tags);
  for (const QString& key : remove) av_dict_set(tags, key.toUtf8().constData(), nullptr, 0);
  for (auto it = set.cbegin(); it != set.cend(); ++it)
    av_dict_set(tags, it.key().toUtf8().constData(), it.value().toUtf8().constData(), 0);
}

}  // namespace

QString MovieRemuxer::muxerNameForPath(const QString& path) {
  const QString extension = QFileInfo(path).suffix().toLower();
  if (extension.isEmpty()) return {};
  for (const MuxerRow& row : kMuxers)
    if (extension == QLatin1String(row.extension)) return QString::fromLatin1(row.muxer);
  const QByteArray name = QFile::encodeName(QFileInfo(path).fileName());
  const AVOutputFormat* format = av_guess_format(nullptr, name.constData(), nullptr);
  return format ? QString::fromLatin1(format->name) : QString();
}

AVStream* MovieRemuxer::addCopiedStream(AVFormatContext* output, const AVStream* source) {
  const AVOutputFormat* format = output->oformat;
  const AVCodecParameters* parameters = source->codecpar;
  AVStream* target = avformat_new_stream(output, nullptr);
  if (target == nullptr || avcodec_parameters_copy(target->codecpar, parameters) < 0) return nullptr;
  if (format->codec_tag == nullptr || av_codec_get_id(format->codec_tag, parameters->codec_tag) != parameters->codec_id)
    target->codecpar->codec_tag = 0;
  target->time_base = source->time_base;
  target->avg_frame_rate = source->avg_frame_rate;
  target->r_frame_rate = source->r_frame_rate;
  target->sample_aspect_ratio = source->sample_aspect_ratio;
  target->disposition = source->disposition;
  if (av_dict_copy(&target->metadata, source->metadata, 0) < 0) return nullptr;
  return target;
}

bool MovieRemuxer::rewrite(const QString& path, const Edits& edits, QString* error) {
  auto fail = [&](const QString& reason) {
    Diagnostics::log(QStringLiteral("Could not rewrite %1: %2").arg(path, reason));
    if (error) *error = reason;
    return false;
  };

  const QString muxerName = muxerNameForPath(path);
  const AVOutputFormat* format = muxerName.isEmpty() ? nullptr : av_guess_format(muxerName.toLatin1().constData(), nullptr, nullptr);
  if (format == nullptr) return fail(QStringLiteral("no writer for this kind of file"));

  LibavInput input;
  QString reason;
  if (!input.open(path, kInactivityTimeoutMs, &reason) || !input.findStreamInfo(&reason)) return fail(reason);
  AVFormatContext* in = input.context();

  TemporaryOutput temporary(path);
  if (!temporary.isOpen()) return fail(QStringLiteral("cannot create a temporary file beside the movie"));
  temporary.setFailAfterBytes(edits.failAfterBytes);

  OutputContext out;
  if (avformat_alloc_output_context2(&out.context, format, nullptr, nullptr) < 0 || out.context == nullptr)
    return fail(QStringLiteral("out of memory"));
  auto* buffer = static_cast<unsigned char*>(av_malloc(kWriteBufferSize));
  out.io = buffer ? avio_alloc_context(buffer, kWriteBufferSize, 1, &temporary, nullptr, &TemporaryOutput::writePacket,
                                       &TemporaryOutput::seek)
                  : nullptr;
  if (out.io == nullptr) {
    av_free(buffer);
    return fail(QStringLiteral("out of memory"));
  }
  out.context->pb = out.io;
  out.context->flags |= AVFMT_FLAG_CUSTOM_IO;

  // QuickTime writers make their own 'tmcd' track from a video stream's
  // "timecode" tag; copying the old one as well would give two.
  const bool dropTimecodeTracks = isQuickTimeFamily(format);
  QString carriedTimecode;
  std::vector<int> streamMap(in->nb_streams, -1);
  for (unsigned i = 0; i < in->nb_streams; ++i) {
    const AVStream* source = in->streams[i];
    const AVCodecParameters* parameters = source->codecpar;
    if (dropTimecodeTracks && parameters->codec_tag == MKTAG('t', 'm', 'c', 'd')) {
      if (const AVDictionaryEntry* tc = av_dict_get(source->metadata, "timecode", nullptr, 0))
        if (carriedTimecode.isEmpty()) carriedTimecode = QString::fromUtf8(tc->value);
      continue;
    }
    if (avformat_query_codec(format, parameters->codec_id, FF_COMPLIANCE_NORMAL) == 0)
      return fail(QStringLiteral("stream %1 (%2) cannot be copied into a %3 file")
                      .arg(i)
                      .arg(QString::fromLatin1(avcodec_get_name(parameters->codec_id)), muxerName));
    AVStream* target = addCopiedStream(out.context, source);
    if (target == nullptr) return fail(QStringLiteral("out of memory"));
    const auto edit = edits.streams.constFind(int(i));
    if (edit != edits.streams.cend()) {
      applyTagEdits(&target->metadata, edit->removeAllTags, edit->removeTags, edit->setTags);
      if (edit->enabled)
        target->disposition = *edit->enabled ? (target->disposition | AV_DISPOSITION_DEFAULT)
                                             : (target->disposition & ~AV_DISPOSITION_DEFAULT);
    }
    streamMap[i] = target->index;
  }
  if (out.context->nb_streams == 0) return fail(QStringLiteral("no stream to copy"));
  if (!carriedTimecode.isEmpty()) {
    for (unsigned i = 0; i < out.context->nb_streams; ++i) {
      AVStream* target = out.context->streams[i];
      if (target->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
      if (!av_dict_get(target->metadata, "timecode", nullptr, 0))
        av_dict_set(&target->metadata, "timecode", carriedTimecode.toUtf8().constData(), 0);
      break;
    }
  }

  av_dict_copy(&out.context->metadata, in->metadata, 0);
  applyTagEdits(&out.context->metadata, edits.removeAllContainerTags, edits.removeContainerTags, edits.setContainerTags);

  AVDictionary* options = nullptr;
  for (auto it = edits.muxerOptions.cbegin(); it != edits.muxerOptions.cend(); ++it)
    av_dict_set(&options, it.key().toUtf8().constData(), it.value().toUtf8().constData(), 0);
  std::unique_ptr<AVDictionary, libav::DictionaryDeleter> optionsOwner;
  int result = avformat_write_header(out.context, &options);
  optionsOwner.reset(options);
  if (result < 0) return fail(QStringLiteral("the writer refused the movie: %1").arg(LibavInput::errorText(result)));
  if (options != nullptr && av_dict_count(options) > 0)
    return fail(QStringLiteral("unknown writer option %1").arg(QString::fromUtf8(av_dict_get(options, "", nullptr, AV_DICT_IGNORE_SUFFIX)->key)));

  libav::PacketPtr packet(av_packet_alloc());
  if (!packet) return fail(QStringLiteral("out of memory"));
  while (true) {
    input.restartDeadline(kInactivityTimeoutMs);
    result = av_read_frame(in, packet.get());
    if (result == AVERROR_EOF) break;
    if (result < 0) return fail(QStringLiteral("cannot read the movie: %1").arg(LibavInput::errorText(result)));
    const int source = packet->stream_index;
    if (source < 0 || source >= int(streamMap.size()) || streamMap[source] < 0) {
      av_packet_unref(packet.get());
      continue;
    }
    AVStream* target = out.context->streams[streamMap[source]];
    av_packet_rescale_ts(packet.get(), in->streams[source]->time_base, target->time_base);
    packet->stream_index = target->index;
    packet->pos = -1;
    result = av_interleaved_write_frame(out.context, packet.get());  // takes the packet's data
    if (result < 0) return fail(QStringLiteral("cannot write the movie: %1").arg(LibavInput::errorText(result)));
  }
  result = av_write_trailer(out.context);
  avio_flush(out.io);
  if (result < 0 || out.io->error < 0)
    return fail(QStringLiteral("cannot write the movie: %1").arg(LibavInput::errorText(result < 0 ? result : out.io->error)));
  input.close();
  if (edits.verify && !edits.verify(temporary.path(), &reason)) {
    if (error) *error = reason;  // the verifier's owner decides whether this is worth a log line
    return false;
  }
  if (!temporary.commit(path, &reason)) return fail(reason);
  return true;
}
