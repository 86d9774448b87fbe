/*
 * Copies streams from one or more inputs into a new container without re-encoding them, and puts
 * the result in the destination's place. rewrite() is the short form of run() for one file. run()
 * picks a muxer from the destination's name, builds the output streams and a map from input to
 * output, writes the header, then the added data samples, then the inputs' packets merged by time,
 * and the trailer. The finished file is closed, patched and verified, in that order, before the
 * commit, so an earlier failure returns without committing.
 */
#include "platform/MovieRemuxer.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/mem.h>
}

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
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

// "ipod" is not in kMuxers; it can only come from libavformat's own guess for an extension the
// table lacks.
bool isQuickTimeFamily(const AVOutputFormat* format) {
  const QByteArray name(format->name);
  return name == "mov" || name == "mp4" || name == "3gp" || name == "3g2" || name == "ipod";
}

// The job's output: written through libavformat's I/O callbacks into the
// reserved replacement file, where the test seam can refuse writes.
class TemporaryOutput {
 public:
  // Opens without O_CREAT, so the reservation must already have made the file. Without one, or
  // when the open fails, fd_ stays -1 and isOpen() is false.
  explicit TemporaryOutput(ReplacementFile* file) {
    if (file->isReserved()) fd_ = ::open(QFile::encodeName(file->path()).constData(), O_WRONLY | O_CLOEXEC);
  }
  ~TemporaryOutput() { closeFile(); }
  TemporaryOutput(const TemporaryOutput&) = delete;
  TemporaryOutput& operator=(const TemporaryOutput&) = delete;

  bool isOpen() const { return fd_ >= 0; }
  // Zero means no limit.
  void setFailAfterBytes(int64_t bytes) { failAfter_ = bytes; }

  // Called by libavformat when its buffer is to be emptied. Short writes are continued and
  // interrupted ones repeated, and position_ moves only once the whole buffer is out. With a limit
  // of 100000, a first block of 65536 bytes passes and a second is refused with EIO, since 131072
  // exceeds the limit; nothing of that block is written.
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

  // Only moves the position that the next pwrite uses; the descriptor's own offset plays no part.
  // AVSEEK_SIZE is a question, not a move, and AVSEEK_FORCE is masked off because it may be
  // combined with the other values.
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

  void closeFile() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  int64_t position_ = 0;
  // The furthest end written so far. It does not shrink when the muxer goes back to fill in an
  // earlier field, so size queries and SEEK_END stay right.
  int64_t written_ = 0;
  int64_t failAfter_ = 0;
};

struct OutputContext {
  AVFormatContext* context = nullptr;
  AVIOContext* io = nullptr;
  ~OutputContext() {
    if (io != nullptr) {
      // avio_context_free() does not free the buffer, and libavformat may have replaced the one
      // passed in, so the current one is taken from the context.
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
    avformat_free_context(context);
  }
};

// The order decides what wins: clearing comes first, then single removals (a null value deletes
// the key), then the new values. A key both removed and set therefore ends up with its new value.
void applyTagEdits(AVDictionary** tags, bool removeAll, const QStringList& remove, const QMap<QString, QString>& set) {
  if (removeAll) av_dict_free(tags);
  for (const QString& key : remove) av_dict_set(tags, key.toUtf8().constData(), nullptr, 0);
  for (auto it = set.cbegin(); it != set.cend(); ++it)
    av_dict_set(tags, it.key().toUtf8().constData(), it.value().toUtf8().constData(), 0);
}

}  // namespace

QString MovieRemuxer::muxerNameForPath(const QString& path) {
  // Lower-cased, so "Clip.MOV" finds the "mov" row. An empty result means that the name has no
  // extension or that no muxer is known for it.
  const QString extension = QFileInfo(path).suffix().toLower();
  if (extension.isEmpty()) return {};
  for (const MuxerRow& row : kMuxers)
    if (extension == QLatin1String(row.extension)) return QString::fromLatin1(row.muxer);
  const QByteArray name = QFile::encodeName(QFileInfo(path).fileName());
  const AVOutputFormat* format = av_guess_format(nullptr, name.constData(), nullptr);
  return format ? QString::fromLatin1(format->name) : QString();
}

// Returns null when an allocation or copy fails; a stream already added then still belongs to the
// output context and is freed with it.
AVStream* MovieRemuxer::addCopiedStream(AVFormatContext* output, const AVStream* source) {
  const AVOutputFormat* format = output->oformat;
  const AVCodecParameters* parameters = source->codecpar;
  AVStream* target = avformat_new_stream(output, nullptr);
  if (target == nullptr || avcodec_parameters_copy(target->codecpar, parameters) < 0) return nullptr;
  // A codec tag is kept only if the output format's table maps it to the same codec. Otherwise 0
  // lets the muxer choose its own, as a tag from another container may be unknown or mean
  // something else there.
  if (format->codec_tag == nullptr || av_codec_get_id(format->codec_tag, parameters->codec_tag) != parameters->codec_id)
    target->codecpar->codec_tag = 0;
  // Only a proposal: the muxer may choose another time base when the header is written, so packet
  // times are converted with the value found after that.
  target->time_base = source->time_base;
  target->avg_frame_rate = source->avg_frame_rate;
  target->r_frame_rate = source->r_frame_rate;
  target->sample_aspect_ratio = source->sample_aspect_ratio;
  target->disposition = source->disposition;
  if (av_dict_copy(&target->metadata, source->metadata, 0) < 0) return nullptr;
  return target;
}

bool MovieRemuxer::writesQuickTime(const QString& path) {
  const QString muxerName = muxerNameForPath(path);
  const AVOutputFormat* format =
      muxerName.isEmpty() ? nullptr : av_guess_format(muxerName.toLatin1().constData(), nullptr, nullptr);
  return format != nullptr && isQuickTimeFamily(format);
}

bool MovieRemuxer::rewrite(const QString& path, const Edits& edits, QString* error) {
  Job job;
  job.destination = path;
  job.inputs = {Input{path, false}};
  job.edits = edits;
  return run(job, error);
}

bool MovieRemuxer::run(const Job& job, QString* error) {
  const QString& path = job.destination;
  const Edits& edits = job.edits;
  // Logs the reason, hands it to the caller and returns false, so that a failing step can return
  // its result directly.
  auto fail = [&](const QString& reason) {
    Diagnostics::log(QStringLiteral("Could not %1 %2: %3").arg(job.action, path, reason));
    if (error) *error = reason;
    return false;
  };

  const QString muxerName = muxerNameForPath(path);
  const AVOutputFormat* format = muxerName.isEmpty() ? nullptr : av_guess_format(muxerName.toLatin1().constData(), nullptr, nullptr);
  if (format == nullptr) return fail(QStringLiteral("no writer for this kind of file"));
  if (job.inputs.isEmpty()) return fail(QStringLiteral("no stream to copy"));
  const bool quickTime = isQuickTimeFamily(format);

  std::vector<std::unique_ptr<LibavInput>> inputs;
  QString reason;
  for (const Input& in : job.inputs) {
    auto input = std::make_unique<LibavInput>();
    if (!input->open(in.path, kInactivityTimeoutMs, &reason) || !input->findStreamInfo(&reason))
      return fail(inputs.empty() && job.inputs.size() == 1 ? reason
                                                           : QStringLiteral("cannot read %1: %2").arg(in.path, reason));
    inputs.push_back(std::move(input));
  }
  // The first input is the movie itself: its container tags, start time and video time scale are
  // the ones used below.
  AVFormatContext* movie = inputs[0]->context();

  // The order of these declarations matters. The output context declared further down points at
  // temporary, which writes into the replacement's file, and destruction in reverse order takes
  // them apart from the user to the used.
  ReplacementFile replacement(path);
  TemporaryOutput temporary(&replacement);
  if (!temporary.isOpen()) return fail(QStringLiteral("cannot create a temporary file beside the movie"));
  temporary.setFailAfterBytes(edits.failAfterBytes);

  OutputContext out;
  if (avformat_alloc_output_context2(&out.context, format, nullptr, nullptr) < 0 || out.context == nullptr)
    return fail(QStringLiteral("out of memory"));
  auto* buffer = static_cast<unsigned char*>(av_malloc(kWriteBufferSize));
  out.io = buffer ? avio_alloc_context(buffer, kWriteBufferSize, 1, &temporary, nullptr, &TemporaryOutput::writePacket,
                                       &TemporaryOutput::seek)
                  : nullptr;
  // Until the I/O context exists nothing else owns the buffer, so it is freed here. av_free()
  // accepts null, which covers a failed av_malloc() as well.
  if (out.io == nullptr) {
    av_free(buffer);
    return fail(QStringLiteral("out of memory"));
  }
  out.context->pb = out.io;
  // Tells libavformat that the I/O context is the caller's, to be closed and freed by the caller.
  out.context->flags |= AVFMT_FLAG_CUSTOM_IO;

  // streamMap[input][stream] is the output stream, -1 when not copied.
  std::vector<std::vector<int>> streamMap(inputs.size());
  std::vector<int64_t> inputOffset(inputs.size(), 0);  // AV_TIME_BASE units added to an input's times
  for (size_t k = 0; k < inputs.size(); ++k) {
    streamMap[k].assign(inputs[k]->context()->nb_streams, -1);
    // The offset moves this input's start onto the movie's. If the movie starts at 1000000 and the
    // input at 500000, 500000 is added to the input's times. An unknown start counts as 0.
    if (k > 0 && job.inputs[qsizetype(k)].alignStartWithFirst) {
      const int64_t movieStart = movie->start_time == AV_NOPTS_VALUE ? 0 : movie->start_time;
      const int64_t start = inputs[k]->context()->start_time == AV_NOPTS_VALUE ? 0 : inputs[k]->context()->start_time;
      inputOffset[k] = movieStart - start;
    }
  }
  // One entry for each output stream, in output index order, since an entry is appended right
  // after its stream is made. job.patch relies on this list to tell where a stream came from.
  QList<WrittenStream> written;
  auto copy = [&](size_t k, unsigned i) -> AVStream* {
    const AVStream* source = inputs[k]->context()->streams[i];
    AVStream* target = addCopiedStream(out.context, source);
    if (target == nullptr) return nullptr;
    streamMap[k][i] = target->index;
    WrittenStream entry;
    entry.input = int(k);
    entry.sourceStream = int(i);
    // Taken from the source, because addCopiedStream() may have set the target's tag to 0.
    entry.codecTag = source->codecpar->codec_tag;
    if (source->codecpar->extradata != nullptr)
      entry.extradata = QByteArray(reinterpret_cast<const char*>(source->codecpar->extradata),
                                   source->codecpar->extradata_size);
    entry.sourceIsDefault = (source->disposition & AV_DISPOSITION_DEFAULT) != 0;
    written.append(entry);
    return target;
  };

  // Every stream of the first input.
  QString carriedTimecode;
  for (unsigned i = 0; i < movie->nb_streams; ++i) {
    const AVStream* source = movie->streams[i];
    const AVCodecParameters* parameters = source->codecpar;
    const bool timecodeTrack = parameters->codec_tag == MKTAG('t', 'm', 'c', 'd');
    // The track itself is dropped here and only its start value is carried on; the first track
    // with a non-empty "timecode" tag supplies it.
    if (timecodeTrack && job.timecodeTracks == TimecodeTracks::CarryAsTag && quickTime) {
      if (const AVDictionaryEntry* tc = av_dict_get(source->metadata, "timecode", nullptr, 0))
        if (carriedTimecode.isEmpty()) carriedTimecode = QString::fromUtf8(tc->value);
      continue;
    }
    const bool keptTimecodeTrack = timecodeTrack && job.timecodeTracks == TimecodeTracks::Keep;
    if (keptTimecodeTrack && !quickTime) continue;  // only QuickTime files hold timecode tracks
    // Only a definite "no" (0) stops the job. A negative answer means the muxer cannot tell, and
    // the stream is then tried. A kept timecode track skips the question.
    if (!keptTimecodeTrack && avformat_query_codec(format, parameters->codec_id, FF_COMPLIANCE_NORMAL) == 0)
      return fail(QStringLiteral("stream %1 (%2) cannot be copied into a %3 file")
                      .arg(i)
                      .arg(QString::fromLatin1(avcodec_get_name(parameters->codec_id)), muxerName));
    AVStream* target = copy(0, i);
    if (target == nullptr) return fail(QStringLiteral("out of memory"));
    // The writer's tag table has no entry for timecode tracks; keep 'tmcd'.
    if (keptTimecodeTrack) target->codecpar->codec_tag = parameters->codec_tag;
    // Stream edits are keyed by the index in the input, not in the output. If stream 1 was left
    // out above, input stream 2 becomes output stream 1, yet its edits are still found under 2.
    const auto edit = edits.streams.constFind(int(i));
    if (edit != edits.streams.cend()) {
      applyTagEdits(&target->metadata, edit->removeAllTags, edit->removeTags, edit->setTags);
      if (edit->enabled)
        target->disposition = *edit->enabled ? (target->disposition | AV_DISPOSITION_DEFAULT)
                                             : (target->disposition & ~AV_DISPOSITION_DEFAULT);
    }
  }

  // Chosen sound streams, in their order.
  for (const SoundStream& sound : job.soundStreams) {
    // An input index out of range leaves the path null, which leaves the context null and ends in
    // the failure below before any array is indexed.
    const QString soundPath = sound.input >= 0 && sound.input < job.inputs.size() ? job.inputs[sound.input].path : QString();
    AVFormatContext* context = soundPath.isNull() ? nullptr : inputs[size_t(sound.input)]->context();
    if (context == nullptr || sound.stream < 0 || unsigned(sound.stream) >= context->nb_streams ||
        context->streams[sound.stream]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
      return fail(QStringLiteral("%1 has no sound stream %2").arg(soundPath).arg(sound.stream));
    const size_t k = size_t(sound.input);
    // This also catches a sound stream of the first input, already copied above; it keeps its
    // place and its default flag.
    if (streamMap[k][size_t(sound.stream)] >= 0) continue;  // the same track added twice
    const AVCodecParameters* parameters = context->streams[sound.stream]->codecpar;
    AVStream* target = avformat_query_codec(format, parameters->codec_id, FF_COMPLIANCE_NORMAL) == 0
                           ? nullptr
                           : copy(k, unsigned(sound.stream));
    if (target == nullptr)
      return fail(QStringLiteral("the sound of %1 cannot be copied into a %2 file").arg(soundPath, muxerName));
    // Added sound must not compete with the movie's own default track. The source's flag is still
    // on record in sourceIsDefault.
    target->disposition &= ~AV_DISPOSITION_DEFAULT;
  }

  // Added data streams, in the movie's time scale.
  const int32_t movieScale = [&] {
    // The first video stream with a time base of the form 1/N decides: 1/24000 gives 24000, while
    // 1001/30000 is passed over.
    for (unsigned i = 0; i < movie->nb_streams; ++i)
      if (movie->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && movie->streams[i]->time_base.num == 1)
        return movie->streams[i]->time_base.den;
    return 600;  // QuickTime's own default movie time scale
  }();
  std::vector<int> addedStreams;
  for (qsizetype d = 0; d < job.dataStreams.size(); ++d) {
    const DataStream& data = job.dataStreams[d];
    AVStream* target = avformat_new_stream(out.context, nullptr);
    if (target == nullptr) return fail(QStringLiteral("out of memory"));
    target->codecpar->codec_type = AVMEDIA_TYPE_DATA;
    target->codecpar->codec_id = AV_CODEC_ID_NONE;
    target->codecpar->codec_tag = data.codecTag;
    target->time_base = AVRational{1, movieScale};
    target->avg_frame_rate = AVRational{data.rateNumerator, data.rateDenominator};
    addedStreams.push_back(target->index);
    WrittenStream entry;
    // For an added stream this is the index in job.dataStreams, not a stream of an input.
    entry.sourceStream = int(d);
    entry.codecTag = data.codecTag;
    written.append(entry);
  }
  if (out.context->nb_streams == 0) return fail(QStringLiteral("no stream to copy"));
  // The carried value goes on the first video stream, where FFmpeg's mov muxer finds it and builds
  // a new timecode track from it. Stream edits have already been applied, so a timecode they set
  // is kept.
  if (!carriedTimecode.isEmpty()) {
    for (unsigned i = 0; i < out.context->nb_streams; ++i) {
      AVStream* target = out.context->streams[i];
      if (target->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
      if (!av_dict_get(target->metadata, "timecode", nullptr, 0))
        av_dict_set(&target->metadata, "timecode", carriedTimecode.toUtf8().constData(), 0);
      break;
    }
  }

  // The copy must come before the edits, which work on the movie's own tags.
  av_dict_copy(&out.context->metadata, movie->metadata, 0);
  applyTagEdits(&out.context->metadata, edits.removeAllContainerTags, edits.removeContainerTags, edits.setContainerTags);

  AVDictionary* options = nullptr;
  for (auto it = edits.muxerOptions.cbegin(); it != edits.muxerOptions.cend(); ++it)
    av_dict_set(&options, it.key().toUtf8().constData(), it.value().toUtf8().constData(), 0);
  std::unique_ptr<AVDictionary, libav::DictionaryDeleter> optionsOwner;
  // The call swaps the dictionary for one holding only the options nobody used. The pointer may
  // change, so the owner takes it afterwards and before any return.
  int result = avformat_write_header(out.context, &options);
  optionsOwner.reset(options);
  if (result < 0) return fail(QStringLiteral("the writer refused the movie: %1").arg(LibavInput::errorText(result)));
  // A leftover entry is an option the writer does not know, such as a misspelt name. It ends the
  // job instead of being silently ignored.
  if (options != nullptr && av_dict_count(options) > 0)
    return fail(QStringLiteral("unknown writer option %1").arg(QString::fromUtf8(av_dict_get(options, "", nullptr, AV_DICT_IGNORE_SUFFIX)->key)));

  for (size_t d = 0; d < addedStreams.size(); ++d) {
    const DataStream& data = job.dataStreams[qsizetype(d)];
    AVStream* target = out.context->streams[addedStreams[d]];
    libav::PacketPtr packet(av_packet_alloc());
    if (!packet || av_new_packet(packet.get(), int(data.sample.size())) < 0) return fail(QStringLiteral("out of memory"));
    memcpy(packet->data, data.sample.constData(), size_t(data.sample.size()));
    // Converts to the time base the muxer settled on. A start of 300 at scale 600 becomes 12000 in
    // a 1/24000 base. Indefinite times become 0, and the duration is then raised to at least 1.
    const auto inTargetScale = [&](const QTTime& time) {
      return time.isIndefinite() ? int64_t(0)
                                 : av_rescale_q(time.timeValue, AVRational{1, time.timeScale}, target->time_base);
    };
    packet->stream_index = target->index;
    // The whole sample goes out as a single key packet, so decoding and presentation time are the
    // same.
    packet->pts = packet->dts = inTargetScale(data.start);
    packet->duration = std::max<int64_t>(1, inTargetScale(data.duration));
    packet->flags |= AV_PKT_FLAG_KEY;
    result = av_interleaved_write_frame(out.context, packet.get());
    if (result < 0) return fail(QStringLiteral("cannot write the added stream: %1").arg(LibavInput::errorText(result)));
  }

  // The packets of every input in time order, so that the writer's
  // interleaving never has to hold one whole input in memory.
  std::vector<libav::PacketPtr> pending(inputs.size());
  std::vector<bool> finished(inputs.size(), false);
  auto readFailure = [&](size_t k, int code) {
    const QString text = LibavInput::errorText(code);
    return k == 0 ? QStringLiteral("cannot read the movie: %1").arg(text)
                  : QStringLiteral("cannot read %1: %2").arg(job.inputs[qsizetype(k)].path, text);
  };
  // Reads on until pending[k] holds a packet of a copied stream, or input k ends and pending[k]
  // becomes null. It returns false only on an error, with the code in *failure.
  auto refill = [&](size_t k, int* failure) -> bool {
    while (!finished[k]) {
      // The packet structure is reused: writing or unreferencing a packet leaves it blank, ready
      // for the next read.
      if (!pending[k]) pending[k].reset(av_packet_alloc());
      if (!pending[k]) {
        *failure = AVERROR(ENOMEM);
        return false;
      }
      // Restarted before each read, so the limit measures a stall and not the length of the whole
      // copy.
      inputs[k]->restartDeadline(kInactivityTimeoutMs);
      const int read = av_read_frame(inputs[k]->context(), pending[k].get());
      if (read == AVERROR_EOF) {
        finished[k] = true;
        pending[k].reset();
        return true;
      }
      if (read < 0) {
        *failure = read;
        return false;
      }
      const int source = pending[k]->stream_index;
      // Some demuxers add streams while reading. Such a stream lies beyond the map made earlier,
      // so the size check must come before the lookup.
      if (source >= 0 && size_t(source) < streamMap[k].size() && streamMap[k][size_t(source)] >= 0) return true;
      av_packet_unref(pending[k].get());
    }
    return true;
  };
  // Decoding time in microseconds on the movie's time line, with the presentation time and then 0
  // as substitutes. A dts of 48000 in a 1/48000 base is 1000000, or 1500000 with an offset of
  // 500000. pending[k] must hold a packet.
  auto timeOf = [&](size_t k) {
    const AVPacket* packet = pending[k].get();
    const int64_t ts = packet->dts != AV_NOPTS_VALUE ? packet->dts : (packet->pts != AV_NOPTS_VALUE ? packet->pts : 0);
    return av_rescale_q(ts, inputs[k]->context()->streams[packet->stream_index]->time_base, AV_TIME_BASE_Q) +
           inputOffset[k];
  };
  int failure = 0;
  // The merge below compares the next packet of the inputs, so one from each must be at hand
  // before it starts.
  for (size_t k = 0; k < inputs.size(); ++k)
    if (!refill(k, &failure)) return fail(readFailure(k, failure));
  while (true) {
    std::optional<size_t> next;
    // Strictly less, so at equal times the input with the lower number goes first and the movie
    // precedes added sound. Finished inputs have no pending packet and drop out; when none is left
    // the loop ends.
    for (size_t k = 0; k < inputs.size(); ++k)
      if (pending[k] && (!next || timeOf(k) < timeOf(*next))) next = k;
    if (!next) break;
    const size_t k = *next;
    AVPacket* packet = pending[k].get();
    const AVStream* source = inputs[k]->context()->streams[packet->stream_index];
    AVStream* target = out.context->streams[streamMap[k][size_t(packet->stream_index)]];
    if (inputOffset[k] != 0) {
      // Applied in the source's units, before rescaling: 500000 microseconds are 24000 ticks of
      // 1/48000. Missing times are a marker value and must stay untouched.
      const int64_t shift = av_rescale_q(inputOffset[k], AV_TIME_BASE_Q, source->time_base);
      if (packet->pts != AV_NOPTS_VALUE) packet->pts += shift;
      if (packet->dts != AV_NOPTS_VALUE) packet->dts += shift;
    }
    av_packet_rescale_ts(packet, source->time_base, target->time_base);
    packet->stream_index = target->index;
    // The byte position belonged to the source file and says nothing about the new one.
    packet->pos = -1;
    result = av_interleaved_write_frame(out.context, packet);  // takes the packet's data
    if (result < 0) return fail(QStringLiteral("cannot write the movie: %1").arg(LibavInput::errorText(result)));
    // Only the input just written from needs a new packet; the others still hold theirs.
    if (!refill(k, &failure)) return fail(readFailure(k, failure));
  }
  result = av_write_trailer(out.context);
  // Pushes the last buffered bytes through writePacket(). The I/O context remembers a failed
  // write, so its error field is checked as well as the trailer's result.
  avio_flush(out.io);
  if (result < 0 || out.io->error < 0)
    return fail(QStringLiteral("cannot write the movie: %1").arg(LibavInput::errorText(result < 0 ? result : out.io->error)));
  // The patch and verify steps open the file by its path, so writing must be over before them.
  temporary.closeFile();
  // Closes the source files before the destination is replaced. The movie pointer is dangling from
  // here on.
  inputs.clear();

  if (job.patch && !job.patch(replacement.path(), written, &reason)) return fail(reason);
  // Runs after the patch, so it checks the file in the form that will be committed.
  if (edits.verify && !edits.verify(replacement.path(), &reason)) {
    if (error) *error = reason;  // the verifier's owner decides whether this is worth a log line
    return false;
  }
  if (!replacement.commit(true, &reason)) return fail(QStringLiteral("cannot %1").arg(reason));
  return true;
}
