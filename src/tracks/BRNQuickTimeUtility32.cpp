#include "tracks/BRNQuickTimeUtility32.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/mathematics.h>
}

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <array>
#include <atomic>
#include <cmath>
#include <vector>

#include "base/BoundedByteWriter.h"
#include "base/ByteReader.h"
#include "base/Diagnostics.h"
#include "base/TextNumbers.h"
#include "platform/LibavInput.h"
#include "platform/LibavPointers.h"
#include "platform/MovieRemuxer.h"

namespace {

std::atomic<int64_t> gFailWritesAfterBytes{0};

const QString kTrackProblem = QStringLiteral("Problem occured while trying to create a new track for the movie");

// ---- Definition tables ----

struct VideoRateRow {
  int32_t timeScale;
  int32_t frameCount;  // before halving for interlaced codes
};
// By VideoFrameRate code 0..9.
constexpr std::array<VideoRateRow, 10> kVideoRates = {{
    {2400, 24}, {2398, 24}, {2500, 25}, {2500, 25}, {5000, 50},
    {2997, 30}, {3000, 30}, {5994, 60}, {5000, 50}, {6000, 60},
}};

struct MovieRateRow {
  MovieRateDefinition code;
  TimeCodeDef make;  // timeCodeDefinitionFromRate
  TimeCodeDef find;  // findTimeCodeDefinitionFromRate
};
constexpr TimeCodeDef def(int32_t scale, uint8_t frames, int32_t flags) { return TimeCodeDef{flags, scale, 100, frames, 0}; }
// The two makers differ for 110, 112 and 113; every other code takes the
// 29.97 drop-frame definition.
constexpr std::array<MovieRateRow, 11> kMovieRates = {{
    {101, def(2997, 30, 0), def(2997, 30, 0)},
    {102, def(2500, 25, 0), def(2500, 25, 0)},
    {111, def(2500, 25, 0), def(2500, 25, 0)},
    {103, def(2400, 24, 0), def(2400, 24, 0)},
    {104, def(5994, 60, 0), def(5994, 60, 0)},
    {105, def(5000, 50, 0), def(5000, 50, 0)},
    {108, def(5994, 30, 0), def(5994, 30, 0)},
    {109, def(2500, 25, 1), def(2500, 25, 1)},
    {110, def(2997, 30, 0), def(3000, 30, 0)},
    {112, def(2997, 30, 1), def(2398, 24, 0)},
    {113, def(2997, 30, 1), def(6000, 60, 0)},
}};
constexpr TimeCodeDef kDefaultMovieRate = def(2997, 30, 1);

const MovieRateRow* movieRateRow(MovieRateDefinition code) {
  for (const MovieRateRow& row : kMovieRates)
    if (row.code == code) return &row;
  return nullptr;
}

TimeCodeDef fromMovieLayer(const QTTimecodeDefinition& definition) {
  return TimeCodeDef{definition.flags, definition.timeScale, definition.frameDuration, definition.numFrames, 0};
}

// ---- Boxes of a QuickTime file, read with every size checked ----

struct Box {
  qsizetype offset = 0;  // of the box's size field
  qsizetype header = 8;
  qsizetype size = 0;
  qsizetype payload() const { return offset + header; }
  qsizetype end() const { return offset + size; }
};

// The box at offset within [offset, end); none when its size does not fit.
std::optional<Box> boxAt(const BoundedByteWriter& bytes, qsizetype offset, qsizetype end) {
  const auto size32 = bytes.uint32BEAt(offset);
  if (!size32 || end - offset < 8) return std::nullopt;
  Box box;
  box.offset = offset;
  uint64_t size = *size32;
  if (size == 1) {
    const auto size64 = bytes.uint64BEAt(offset + 8);
    if (!size64) return std::nullopt;
    size = *size64;
    box.header = 16;
  } else if (size == 0) {
    size = uint64_t(end - offset);  // to the end of its container
  }
  if (size < uint64_t(box.header) || size > uint64_t(end - offset)) return std::nullopt;
  box.size = qsizetype(size);
  return box;
}

bool hasType(const BoundedByteWriter& bytes, const Box& box, const char (&type)[5]) {
  return bytes.fourCCAt(box.offset + 4, type);
}

// The children of a container box, in order; none when one is malformed.
std::optional<std::vector<Box>> childrenOf(const BoundedByteWriter& bytes, qsizetype begin, qsizetype end) {
  std::vector<Box> children;
  for (qsizetype offset = begin; offset < end;) {
    const auto box = boxAt(bytes, offset, end);
    if (!box) return std::nullopt;
    children.push_back(*box);
    offset = box->end();
  }
  return children;
}

std::optional<Box> child(const BoundedByteWriter& bytes, const Box& parent, const char (&type)[5],
                         qsizetype skip = 0) {
  const auto children = childrenOf(bytes, parent.payload() + skip, parent.end());
  if (!children) return std::nullopt;
  for (const Box& box : *children)
    if (hasType(bytes, box, type)) return box;
  return std::nullopt;
}

std::optional<Box> path(const BoundedByteWriter& bytes, Box box, std::initializer_list<const char*> types) {
  for (const char* type : types) {
    char code[5] = {type[0], type[1], type[2], type[3], 0};
    const auto next = child(bytes, box, code);
    if (!next) return std::nullopt;
    box = *next;
  }
  return box;
}

int32_t fixed16(double value) { return int32_t(std::lround(value * 65536.0)); }

bool patchTrack(BoundedByteWriter& bytes, const Box& trak, const BRNQuickTimeUtility32::TimecodeTrackHeader& header) {
  const auto tkhd = child(bytes, trak, "tkhd");
  if (!tkhd) return false;
  const auto version = bytes.uint8At(tkhd->payload());
  if (!version || *version > 1) return false;
  // Track header fields after version and flags: times and duration are 8
  // bytes wide in version 1, 4 in version 0.
  const qsizetype matrix = tkhd->payload() + (*version == 1 ? 52 : 40);
  const qsizetype width = matrix + 36;
  if (width + 8 > tkhd->end()) return false;

  if (header.definition) {
    const auto stsd = path(bytes, trak, {"mdia", "minf", "stbl", "stsd"});
    if (!stsd) return false;
    // stsd: version and flags, entry count, then the first entry.
    const qsizetype entry = stsd->payload() + 8;
    const auto entrySize = bytes.uint32BEAt(entry);
    if (!entrySize || !bytes.fourCCAt(entry + 4, "tmcd") ||
        *entrySize < uint32_t(QTTimecodeDescription::kNumFramesOffset + 1) || entry + qsizetype(*entrySize) > stsd->end())
      return false;
    const QByteArray description = QTTimecodeDescription::sampleDescriptionBytes(*header.definition);
    for (qsizetype i = QTTimecodeDescription::kDefinitionFlagsOffset; i <= QTTimecodeDescription::kNumFramesOffset; ++i)
      bytes.putUInt8(entry + i, uint8_t(description[i]));
  }
  if (header.enabled) {
    const auto flags = bytes.uint8At(tkhd->payload() + 3);
    bytes.putUInt8(tkhd->payload() + 3, *header.enabled ? (*flags | 0x01) : (*flags & ~0x01));
  }
  if (header.display) {
    const QTTimecodeTrackDisplay& display = *header.display;
    // The band under the picture: as wide as the picture, tall enough for
    // the text, moved down by the picture's height.
    bytes.putInt32BE(width, fixed16(display.movieSize.width()));
    bytes.putInt32BE(width + 4, fixed16(display.fontSize * 1.25 + 14));
    bytes.putInt32BE(matrix + 28, fixed16(display.movieSize.height()));
    // Text style of the timecode media: font 21, bold, the given size.
    if (const auto tcmi = path(bytes, trak, {"mdia", "minf", "gmhd", "tmcd", "tcmi"})) {
      const qsizetype style = tcmi->payload() + 4;
      if (style + 6 <= tcmi->end()) {
        bytes.putUInt16BE(style, 21);
        bytes.putUInt16BE(style + 2, 1);
        bytes.putUInt16BE(style + 4, uint16_t(std::clamp(display.fontSize, 1, 0x7fff)));
      }
    }
  }
  return true;
}

bool isTimecodeTrack(const BoundedByteWriter& bytes, const Box& trak) {
  const auto hdlr = path(bytes, trak, {"mdia", "hdlr"});
  // hdlr: version and flags, pre-defined (component type), handler type.
  return hdlr && bytes.fourCCAt(hdlr->payload() + 8, "tmcd");
}

// ---- Writing movies ----

constexpr int kStallTimeoutMs = 60000;

struct TimecodeTrackToAdd {
  TimeCodeDef definition;  // as the rate tables make it
  int32_t frameNumber = 0;
  QTTime start;
  QTTime duration;
  BRNQuickTimeUtility32::TimecodeTrackHeader header;
};

struct MovieWrite {
  QString moviePath;
  QString destinationPath;
  QList<QTPlaybackMovie::SoundTrack> sounds;
  QList<TimecodeTrackToAdd> timecodes;
};

bool isQuickTimeMuxer(const AVOutputFormat* format) {
  const QByteArray name(format->name);
  return name == "mov" || name == "mp4" || name == "3gp" || name == "3g2" || name == "ipod";
}

// Ends the output's writes once the test seam's byte count is reached.
struct OutputGuard {
  AVIOContext* io = nullptr;
  int64_t failAfter = 0;
  static int interrupt(void* opaque) {
    const auto* guard = static_cast<const OutputGuard*>(opaque);
    return guard->failAfter > 0 && guard->io != nullptr && avio_tell(guard->io) >= guard->failAfter ? 1 : 0;
  }
};

struct Output {
  AVFormatContext* context = nullptr;
  ~Output() {
    if (context != nullptr) {
      if (context->pb != nullptr) avio_closep(&context->pb);
      avformat_free_context(context);
    }
  }
};

// The k-th 'tmcd' stream copied from the movie keeps its own definition: the
// writer rewrites copied timecode tracks without their drop-frame flag.
std::optional<TimeCodeDef> definitionFromExtradata(const AVCodecParameters* parameters) {
  if (parameters->extradata == nullptr || parameters->extradata_size < 17) return std::nullopt;
  ByteReader reader(QByteArrayView(parameters->extradata, parameters->extradata_size));
  // reserved, flags, time scale, frame duration, frame count
  if (!reader.skip(4)) return std::nullopt;
  const auto flags = reader.readUInt32BE();
  const auto timeScale = reader.readUInt32BE();
  const auto frameDuration = reader.readUInt32BE();
  const auto numFrames = reader.readUInt8();
  if (!flags || !timeScale || !frameDuration || !numFrames) return std::nullopt;
  return TimeCodeDef{int32_t(*flags), int32_t(*timeScale), int32_t(*frameDuration), *numFrames, 0};
}

bool writeMovie(const MovieWrite& job, QString* error) {
  auto fail = [&](const QString& reason) {
    Diagnostics::log(QStringLiteral("Could not write %1: %2").arg(job.destinationPath, reason));
    if (error) *error = reason;
    return false;
  };

  const QString muxerName = MovieRemuxer::muxerNameForPath(job.destinationPath);
  const AVOutputFormat* format =
      muxerName.isEmpty() ? nullptr : av_guess_format(muxerName.toLatin1().constData(), nullptr, nullptr);
  if (format == nullptr) return fail(QStringLiteral("no writer for this kind of file"));
  if (!job.timecodes.isEmpty() && !isQuickTimeMuxer(format))
    return fail(QStringLiteral("timecode tracks can only be added to QuickTime movies"));

  // Input 0 is the movie, then each sound file once.
  QStringList inputPaths = {job.moviePath};
  for (const QTPlaybackMovie::SoundTrack& sound : job.sounds)
    if (!inputPaths.contains(sound.filePath)) inputPaths.append(sound.filePath);
  std::vector<std::unique_ptr<LibavInput>> inputs;
  for (const QString& inputPath : inputPaths) {
    auto input = std::make_unique<LibavInput>();
    QString reason;
    if (!input->open(inputPath, kStallTimeoutMs, &reason) || !input->findStreamInfo(&reason))
      return fail(QStringLiteral("cannot read %1: %2").arg(inputPath, reason));
    inputs.push_back(std::move(input));
  }

  ReplacementFile temporary(job.destinationPath);
  if (!temporary.isReserved()) return fail(QStringLiteral("cannot create a temporary file beside it"));

  Output out;
  if (avformat_alloc_output_context2(&out.context, format, nullptr, nullptr) < 0 || out.context == nullptr)
    return fail(QStringLiteral("out of memory"));
  OutputGuard guard;
  guard.failAfter = gFailWritesAfterBytes.load();
  const AVIOInterruptCB interrupt{&OutputGuard::interrupt, &guard};
  const QByteArray url = QByteArrayLiteral("file:") + QFile::encodeName(temporary.path());
  if (avio_open2(&out.context->pb, url.constData(), AVIO_FLAG_WRITE, &interrupt, nullptr) < 0)
    return fail(QStringLiteral("cannot open the temporary file"));
  guard.io = out.context->pb;

  // streamMap[input][stream] is the output stream, -1 when not copied.
  std::vector<std::vector<int>> streamMap(inputs.size());
  std::vector<int64_t> inputOffset(inputs.size(), 0);  // AV_TIME_BASE units added to an input's times
  QList<BRNQuickTimeUtility32::TimecodeTrackHeader> headers;  // one per output 'tmcd' stream, in order

  auto addCopiedStream = [&](size_t inputIndex, unsigned streamIndex) -> bool {
    const AVStream* source = inputs[inputIndex]->context()->streams[streamIndex];
    const AVCodecParameters* parameters = source->codecpar;
    const bool timecode = parameters->codec_tag == MKTAG('t', 'm', 'c', 'd');
    if (timecode && !isQuickTimeMuxer(format)) return true;  // only QuickTime files hold timecode tracks
    if (!timecode && avformat_query_codec(format, parameters->codec_id, FF_COMPLIANCE_NORMAL) == 0)
      return false;
    AVStream* target = MovieRemuxer::addCopiedStream(out.context, source);
    if (target == nullptr) return false;
    // The writer's tag table has no entry for timecode tracks; keep 'tmcd'.
    if (timecode) target->codecpar->codec_tag = parameters->codec_tag;
    streamMap[inputIndex][streamIndex] = target->index;
    if (timecode) {
      BRNQuickTimeUtility32::TimecodeTrackHeader header;
      header.definition = definitionFromExtradata(parameters);
      header.enabled = (source->disposition & AV_DISPOSITION_DEFAULT) != 0;
      headers.append(header);
    }
    return true;
  };

  AVFormatContext* movie = inputs[0]->context();
  streamMap[0].assign(movie->nb_streams, -1);
  for (unsigned i = 0; i < movie->nb_streams; ++i)
    if (!addCopiedStream(0, i))
      return fail(QStringLiteral("stream %1 (%2) cannot be copied into a %3 file")
                      .arg(i)
                      .arg(QString::fromLatin1(avcodec_get_name(movie->streams[i]->codecpar->codec_id)), muxerName));
  for (size_t k = 1; k < inputs.size(); ++k) {
    streamMap[k].assign(inputs[k]->context()->nb_streams, -1);
    // Sound copied "to time 0" of the movie: both starts line up.
    const int64_t movieStart = movie->start_time == AV_NOPTS_VALUE ? 0 : movie->start_time;
    const int64_t soundStart = inputs[k]->context()->start_time == AV_NOPTS_VALUE ? 0 : inputs[k]->context()->start_time;
    inputOffset[k] = movieStart - soundStart;
  }
  for (const QTPlaybackMovie::SoundTrack& sound : job.sounds) {
    const size_t k = size_t(inputPaths.indexOf(sound.filePath));
    AVFormatContext* context = inputs[k]->context();
    if (sound.streamIndex < 0 || unsigned(sound.streamIndex) >= context->nb_streams ||
        context->streams[sound.streamIndex]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
      return fail(QStringLiteral("%1 has no sound stream %2").arg(sound.filePath).arg(sound.streamIndex));
    if (streamMap[k][sound.streamIndex] >= 0) continue;  // the same track added twice
    if (!addCopiedStream(k, unsigned(sound.streamIndex)))
      return fail(QStringLiteral("the sound of %1 cannot be copied into a %2 file").arg(sound.filePath, muxerName));
    out.context->streams[streamMap[k][sound.streamIndex]]->disposition &= ~AV_DISPOSITION_DEFAULT;
  }

  // New timecode tracks: a data stream whose one sample is the start frame number.
  const int32_t movieScale = [&] {
    for (unsigned i = 0; i < movie->nb_streams; ++i)
      if (movie->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && movie->streams[i]->time_base.num == 1)
        return movie->streams[i]->time_base.den;
    return 600;  // QuickTime's own default movie time scale
  }();
  std::vector<int> addedStreams;
  for (const TimecodeTrackToAdd& track : job.timecodes) {
    const TimeCodeDef file = BRNQuickTimeUtility32::fileTimecodeDefinition(track.definition);
    if (file.fTimeScale <= 0 || file.frameDuration <= 0 || file.numFrames == 0)
      return fail(QStringLiteral("no timecode definition for this rate"));
    AVStream* target = avformat_new_stream(out.context, nullptr);
    if (target == nullptr) return fail(QStringLiteral("out of memory"));
    target->codecpar->codec_type = AVMEDIA_TYPE_DATA;
    target->codecpar->codec_id = AV_CODEC_ID_NONE;
    target->codecpar->codec_tag = MKTAG('t', 'm', 'c', 'd');
    target->time_base = AVRational{1, movieScale};
    target->avg_frame_rate = AVRational{file.fTimeScale, file.frameDuration};
    addedStreams.push_back(target->index);
    BRNQuickTimeUtility32::TimecodeTrackHeader header = track.header;
    header.definition = file;
    headers.append(header);
  }
  if (out.context->nb_streams == 0) return fail(QStringLiteral("no stream to copy"));

  av_dict_copy(&out.context->metadata, movie->metadata, 0);
  int result = avformat_write_header(out.context, nullptr);
  if (result < 0) return fail(QStringLiteral("the writer refused the movie: %1").arg(LibavInput::errorText(result)));

  for (qsizetype i = 0; i < job.timecodes.size(); ++i) {
    const TimecodeTrackToAdd& track = job.timecodes[i];
    AVStream* target = out.context->streams[addedStreams[size_t(i)]];
    libav::PacketPtr packet(av_packet_alloc());
    const QByteArray sample = QTTimecodeDescription::sampleBytes(track.frameNumber);
    if (!packet || av_new_packet(packet.get(), int(sample.size())) < 0) return fail(QStringLiteral("out of memory"));
    memcpy(packet->data, sample.constData(), size_t(sample.size()));
    const auto inTargetScale = [&](const QTTime& time) {
      return time.isIndefinite() ? int64_t(0)
                                 : av_rescale_q(time.timeValue, AVRational{1, time.timeScale}, target->time_base);
    };
    packet->stream_index = target->index;
    packet->pts = packet->dts = inTargetScale(track.start);
    packet->duration = std::max<int64_t>(1, inTargetScale(track.duration));
    packet->flags |= AV_PKT_FLAG_KEY;
    result = av_interleaved_write_frame(out.context, packet.get());
    if (result < 0) return fail(QStringLiteral("cannot write the timecode: %1").arg(LibavInput::errorText(result)));
  }

  // Copy the packets of every input in time order, so that the writer's
  // interleaving never has to hold one whole input in memory.
  std::vector<libav::PacketPtr> pending(inputs.size());
  std::vector<bool> finished(inputs.size(), false);
  auto refill = [&](size_t k) -> bool {
    while (!finished[k]) {
      if (!pending[k]) pending[k].reset(av_packet_alloc());
      if (!pending[k]) return false;
      inputs[k]->restartDeadline(kStallTimeoutMs);
      const int read = av_read_frame(inputs[k]->context(), pending[k].get());
      if (read == AVERROR_EOF) {
        finished[k] = true;
        pending[k].reset();
        return true;
      }
      if (read < 0) {
        if (error) *error = LibavInput::errorText(read);
        return false;
      }
      const int source = pending[k]->stream_index;
      if (source >= 0 && size_t(source) < streamMap[k].size() && streamMap[k][source] >= 0) return true;
      av_packet_unref(pending[k].get());
    }
    return true;
  };
  auto timeOf = [&](size_t k) {
    const AVPacket* packet = pending[k].get();
    const int64_t ts = packet->dts != AV_NOPTS_VALUE ? packet->dts : (packet->pts != AV_NOPTS_VALUE ? packet->pts : 0);
    return av_rescale_q(ts, inputs[k]->context()->streams[packet->stream_index]->time_base, AV_TIME_BASE_Q) +
           inputOffset[k];
  };
  for (size_t k = 0; k < inputs.size(); ++k)
    if (!refill(k)) return fail(QStringLiteral("cannot read %1").arg(inputPaths[qsizetype(k)]));
  while (true) {
    std::optional<size_t> next;
    for (size_t k = 0; k < inputs.size(); ++k)
      if (pending[k] && (!next || timeOf(k) < timeOf(*next))) next = k;
    if (!next) break;
    const size_t k = *next;
    AVPacket* packet = pending[k].get();
    const AVStream* source = inputs[k]->context()->streams[packet->stream_index];
    AVStream* target = out.context->streams[streamMap[k][packet->stream_index]];
    if (inputOffset[k] != 0) {
      const int64_t shift = av_rescale_q(inputOffset[k], AV_TIME_BASE_Q, source->time_base);
      if (packet->pts != AV_NOPTS_VALUE) packet->pts += shift;
      if (packet->dts != AV_NOPTS_VALUE) packet->dts += shift;
    }
    av_packet_rescale_ts(packet, source->time_base, target->time_base);
    packet->stream_index = target->index;
    packet->pos = -1;
    result = av_interleaved_write_frame(out.context, packet);  // takes the packet's data
    if (result < 0) return fail(QStringLiteral("cannot write the movie: %1").arg(LibavInput::errorText(result)));
    if (!refill(k)) return fail(QStringLiteral("cannot read %1").arg(inputPaths[qsizetype(k)]));
  }
  result = av_write_trailer(out.context);
  if (result < 0 || out.context->pb->error < 0)
    return fail(QStringLiteral("cannot write the movie: %1")
                    .arg(LibavInput::errorText(result < 0 ? result : out.context->pb->error)));
  avio_closep(&out.context->pb);
  inputs.clear();

  if (!headers.isEmpty()) {
    auto movieBox = BRNQuickTimeUtility32::readMovieBox(temporary.path());
    if (!movieBox || !BRNQuickTimeUtility32::patchTimecodeTrackHeaders(&movieBox->second, headers))
      return fail(QStringLiteral("the new timecode tracks could not be completed"));
    QFile file(temporary.path());
    if (!file.open(QIODevice::ReadWrite) || !file.seek(movieBox->first) ||
        file.write(movieBox->second) != movieBox->second.size())
      return fail(QStringLiteral("cannot complete the temporary file"));
  }
  if (!temporary.commit(true)) return fail(QStringLiteral("cannot replace the movie"));
  return true;
}

bool addTimecodeTracks(const QTMovie* movie, const QList<TimecodeTrackToAdd>& tracks) {
  if (movie == nullptr || !movie->isValid()) return false;
  MovieWrite job;
  job.moviePath = movie->filePath();
  job.destinationPath = movie->filePath();
  job.timecodes = tracks;
  if (!writeMovie(job, nullptr)) {
    Diagnostics::log(kTrackProblem);
    return false;
  }
  return true;
}

TimecodeTrackToAdd timecodeTrack(const QTMovie* movie, const TimeCodeDef& definition, const QString& startTimecode,
                                 bool show, int fontSize) {
  TimecodeTrackToAdd track;
  track.definition = definition;
  TimeCodeRecord record;
  BRNQuickTimeUtility32::convertStringToTimeCodeRecord(startTimecode, &record);
  track.frameNumber = BRNQuickTimeUtility32::TCTimeCodeToFrameNumber(definition, record);
  track.start = QTTime::make(0, movie->timeScale());
  track.duration = movie->duration();
  // A file has no separate "show" switch for a timecode track: a track that
  // is not to be shown is stored disabled.
  track.header.enabled = show;
  track.header.display = QTTimecodeTrackDisplay{fontSize, show, movie->naturalSize()};
  return track;
}

}  // namespace

// ---- QTPlaybackMovie ----

QStringList QTPlaybackMovie::soundFiles() const {
  QStringList files;
  for (const SoundTrack& track : soundTracks_)
    if (!files.contains(track.filePath)) files.append(track.filePath);
  return files;
}

bool QTPlaybackMovie::writeToFile(const QString& path, QString* error) const {
  MovieWrite job;
  job.moviePath = filePath_;
  job.destinationPath = path;
  job.sounds = soundTracks_;
  return writeMovie(job, error);
}

// ---- Sound tracks ----

int16_t BRNQuickTimeUtility32::QTUCopySoundTracks(const QTMovie* sourceMovie, QTPlaybackMovie* destinationMovie) {
  if (sourceMovie == nullptr || !sourceMovie->isValid() || destinationMovie == nullptr) return QTError::invalidMovie;
  for (const QTTrack& track : sourceMovie->tracks()) {
    if (track.mediaType != QTMediaType::Sound) continue;
    if (track.codecName.isEmpty()) return QTError::invalidMedia;
    QTPlaybackMovie::SoundTrack sound;
    sound.filePath = sourceMovie->filePath();
    sound.streamIndex = track.streamIndex;
    sound.codecName = track.codecName;
    sound.duration = track.mediaDuration;
    destinationMovie->addSoundTrack(sound);
  }
  return QTError::noErr;
}

// ---- Reading timecode ----

std::optional<QTTrack> BRNQuickTimeUtility32::QTTC_GetTimeCodeMediaHandler(const QTMovie* movie) {
  if (movie == nullptr || !movie->isValid()) return std::nullopt;
  const QList<QTTrack> tracks = movie->tracksOfMediaType(QTMediaType::TimeCode);
  if (tracks.isEmpty()) return std::nullopt;
  return tracks.first();
}

std::optional<QString> BRNQuickTimeUtility32::QTTC_FindCurrentTimeCode(const QTMovie* movie) {
  const auto track = QTTC_GetTimeCodeMediaHandler(movie);
  if (!track) return std::nullopt;
  return movie->timecodeAtTime(*track, movie->currentTime());
}

std::optional<QString> BRNQuickTimeUtility32::QTTC_ShowCurrentTimeCode(const QTMovie* movie) {
  return QTTC_FindCurrentTimeCode(movie);
}

QStringList BRNQuickTimeUtility32::timecodeSeriesForMovie(QTMovie* movie) {
  QStringList series;
  if (!QTTC_GetTimeCodeMediaHandler(movie)) return series;
  const QTTime duration = movie->duration();
  // Stepping needs a known end and a frame length, or it would never end.
  if (duration.isIndefinite() || movie->frameDuration().timeValue <= 0) return series;
  movie->gotoBeginning();
  while (QTTime::compare(movie->currentTime(), duration) < 0) {
    series.append(QTTC_FindCurrentTimeCode(movie).value_or(QStringLiteral("00:00:00:00")));
    const QTTime before = movie->currentTime();
    movie->stepForward();
    if (QTTime::compare(movie->currentTime(), before) <= 0) break;
  }
  return series;
}

MovieRateDefinition BRNQuickTimeUtility32::timecodeRateDefinitionForTrack(const QTTrack& track) {
  if (!track.timecodeDefinition) return 101;
  return findTimeCodeRateDefinitionFromTimecodeDef(fromMovieLayer(*track.timecodeDefinition));
}

std::optional<QString> BRNQuickTimeUtility32::timecodeStartTimeInQTTimecodeTrack(const QTTrack& track) {
  if (!track.timecode) return std::nullopt;
  return track.timecode->trimmed();
}

MovieRateDefinition BRNQuickTimeUtility32::findTimeCodeRateDefinitionFromTimecodeDef(const TimeCodeDef& definition) {
  const QString scale = QString::number(definition.fTimeScale);
  const QString frames = QString::number(definition.numFrames);
  if (scale.contains(QLatin1String("5994"))) {
    if (frames.contains(QLatin1String("60"))) return 104;
    if (frames.contains(QLatin1String("30"))) return 108;
    return 101;
  }
  if (scale.contains(QLatin1String("6000"))) return 113;
  if (scale.contains(QLatin1String("5000"))) return frames.contains(QLatin1String("50")) ? 105 : 101;
  if (scale.contains(QLatin1String("2997"))) return definition.flags == 1 ? 100 : 101;
  if (scale.contains(QLatin1String("2500"))) {
    if (!frames.contains(QLatin1String("25"))) return 101;
    return definition.flags == 1 ? 109 : 102;
  }
  if (scale.contains(QLatin1String("2400"))) return 103;
  if (scale.contains(QLatin1String("2398")) || scale.contains(QLatin1String("2397"))) return 112;
  return 101;
}

// ---- Definitions ----

int32_t BRNQuickTimeUtility32::timeScaleForVideoFrameRate(uint32_t videoFrameRate) {
  return videoFrameRate < kVideoRates.size() ? kVideoRates[videoFrameRate].timeScale : 0;
}

int32_t BRNQuickTimeUtility32::frameCountFromVideoFrameRate(uint32_t videoFrameRate) {
  if (videoFrameRate >= kVideoRates.size()) return 0;
  const int32_t count = kVideoRates[videoFrameRate].frameCount;
  return TimecodeUtilities::videoFrameRateIsInterlaced(VideoFrameRate(videoFrameRate)) ? count / 2 : count;
}

TimeCodeDef BRNQuickTimeUtility32::timecodeDefinitionFromVideoFrameRate(uint32_t videoFrameRate) {
  TimeCodeDef definition;
  definition.flags = TimecodeUtilities::videoFrameRateIsDropFrame(VideoFrameRate(videoFrameRate)) ? tcDropFrame : 0;
  definition.fTimeScale = timeScaleForVideoFrameRate(videoFrameRate);
  definition.frameDuration = 100;
  definition.numFrames = uint8_t(frameCountFromVideoFrameRate(videoFrameRate));
  return definition;
}

TimeCodeDef BRNQuickTimeUtility32::timeCodeDefinitionFromRate(MovieRateDefinition rate) {
  const MovieRateRow* row = movieRateRow(rate);
  return row ? row->make : kDefaultMovieRate;
}

TimeCodeDef BRNQuickTimeUtility32::findTimeCodeDefinitionFromRate(MovieRateDefinition rate) {
  const MovieRateRow* row = movieRateRow(rate);
  return row ? row->find : kDefaultMovieRate;
}

TimeCodeDef BRNQuickTimeUtility32::fileTimecodeDefinition(const TimeCodeDef& definition) {
  TimeCodeDef file = definition;
  if (file.frameDuration > 0 && file.numFrames > 0) {
    const int64_t unitsPerSecond = (int64_t(file.fTimeScale) + file.frameDuration / 2) / file.frameDuration;
    if (unitsPerSecond == 2 * int64_t(file.numFrames)) file.frameDuration *= 2;
  }
  if ((file.flags & tcDropFrame) != 0 && file.numFrames % 30 != 0) file.flags &= ~tcDropFrame;
  return file;
}

bool BRNQuickTimeUtility32::timecodeToTimeCodeRecord(const QString& timecode, TimeCodeRecord* record) {
  if (record == nullptr) return false;
  const QStringView text = QStringView(timecode).left(15);
  const auto field = [&](qsizetype position) {
    return position < text.size() ? uint8_t(std::clamp(TextNumbers::leadingInteger(text.mid(position, 2), TextNumbers::Digits::Unicode), 0, 255)) : uint8_t(0);
  };
  *record = TimeCodeRecord{field(0), field(3), field(6), field(9)};
  return true;
}

bool BRNQuickTimeUtility32::convertStringToTimeCodeRecord(const QString& timecode, TimeCodeRecord* record) {
  return timecodeToTimeCodeRecord(timecode, record);
}

int32_t BRNQuickTimeUtility32::TCTimeCodeToFrameNumber(const TimeCodeDef& definition, const TimeCodeRecord& record) {
  const int64_t perSecond = definition.numFrames;
  const int64_t minutes = int64_t(record.hours) * 60 + record.minutes;
  int64_t frames = (minutes * 60 + record.seconds) * perSecond + record.frames;
  if ((definition.flags & tcDropFrame) != 0 && perSecond > 0 && perSecond % 30 == 0) {
    // SMPTE 12M: the first labels of every minute are skipped, except in
    // every tenth minute.
    const int64_t dropped = perSecond / 15;
    frames -= dropped * (minutes - minutes / 10);
  }
  return int32_t(std::clamp<int64_t>(frames, 0, INT32_MAX));
}

// ---- Adding timecode tracks ----

bool BRNQuickTimeUtility32::addTimecodeTrackToMovie(const QTMovie* movie, uint32_t videoFrameRate,
                                                    const QString& beginningTimecode, bool includeTimeCode,
                                                    int fontSize) {
  if (movie == nullptr || !movie->isValid()) return false;
  return addTimecodeTracks(movie, {timecodeTrack(movie, timecodeDefinitionFromVideoFrameRate(videoFrameRate),
                                                 beginningTimecode, includeTimeCode, fontSize)});
}

bool BRNQuickTimeUtility32::insertTimeCodeTrackIntoMovie(const QTMovie* movie, MovieRateDefinition rate,
                                                         const QString& startTime, bool includeTimeCode,
                                                         int fontSize) {
  if (movie == nullptr || !movie->isValid()) return false;
  return addTimecodeTracks(
      movie, {timecodeTrack(movie, timeCodeDefinitionFromRate(rate), startTime, includeTimeCode, fontSize)});
}

bool BRNQuickTimeUtility32::insertTimecodeSegmentsIntoMovie(const QTMovie* movie, int fontSize,
                                                            const QList<QTTimecodeDescription>& timecodes) {
  if (movie == nullptr || !movie->isValid() || timecodes.isEmpty()) return false;
  QList<TimecodeTrackToAdd> tracks;
  QTTime start = QTTime::make(0, movie->timeScale());
  for (const QTTimecodeDescription& segment : timecodes) {
    TimecodeTrackToAdd track =
        timecodeTrack(movie, timeCodeDefinitionFromRate(segment.frameRate()), segment.startTimecode(), true, fontSize);
    track.start = start;
    track.duration = segment.timecodeDuration();
    if (!track.duration.isIndefinite()) start = start + track.duration;
    tracks.append(track);
  }
  return addTimecodeTracks(movie, tracks);
}

// ---- Track headers ----

bool BRNQuickTimeUtility32::patchTimecodeTrackHeaders(QByteArray* moov, const QList<TimecodeTrackHeader>& headers) {
  if (moov == nullptr) return false;
  QByteArray copy = *moov;
  BoundedByteWriter bytes(&copy);
  const auto top = boxAt(bytes, 0, bytes.size());
  if (!top || !hasType(bytes, *top, "moov")) return false;
  const auto children = childrenOf(bytes, top->payload(), top->end());
  if (!children) return false;
  qsizetype k = 0;
  for (const Box& box : *children) {
    if (!hasType(bytes, box, "trak") || !isTimecodeTrack(bytes, box)) continue;
    if (k < headers.size() && !patchTrack(bytes, box, headers[k])) return false;
    ++k;
  }
  if (k < headers.size()) return false;  // fewer timecode tracks than expected
  *moov = copy;
  return true;
}

std::optional<std::pair<qint64, QByteArray>> BRNQuickTimeUtility32::readMovieBox(const QString& filePath) {
  // A movie header larger than this is not one we wrote or can edit.
  constexpr qint64 kLargestMovieBox = 256ll << 20;
  QFile file(filePath);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const qint64 fileSize = file.size();
  for (qint64 offset = 0; offset + 8 <= fileSize;) {
    if (!file.seek(offset)) return std::nullopt;
    QByteArray head = file.read(16);
    if (head.size() < 8) return std::nullopt;
    if (head.size() < 16) head.append(QByteArray(16 - head.size(), '\0'));
    ByteReader reader(head);
    uint64_t size = *reader.readUInt32BE();
    const QByteArrayView type = *reader.readBytes(4);
    if (size == 1) {
      size = *reader.readUInt64BE();
      if (size < 16) return std::nullopt;
    } else if (size == 0) {
      size = uint64_t(fileSize - offset);
    }
    if (size < 8 || size > uint64_t(fileSize - offset)) return std::nullopt;
    if (type == QByteArrayView("moov")) {
      if (qint64(size) > kLargestMovieBox) return std::nullopt;
      if (!file.seek(offset)) return std::nullopt;
      QByteArray box = file.read(qint64(size));
      if (box.size() != qint64(size)) return std::nullopt;
      return std::make_pair(offset, box);
    }
    offset += qint64(size);
  }
  return std::nullopt;
}

bool BRNQuickTimeUtility32::rewriteTimecodeTrackHeaders(const QString& filePath,
                                                        const QList<TimecodeTrackHeader>& headers) {
  auto fail = [&](const QString& reason) {
    Diagnostics::log(QStringLiteral("Could not write %1: %2").arg(filePath, reason));
    return false;
  };
  auto movieBox = readMovieBox(filePath);
  if (!movieBox) return fail(QStringLiteral("not a QuickTime movie"));
  if (!patchTimecodeTrackHeaders(&movieBox->second, headers)) return fail(QStringLiteral("unexpected track headers"));
  ReplacementFile temporary(filePath);
  if (!temporary.isReserved()) return false;
  QFile source(filePath);
  QFile copy(temporary.path());
  if (!source.open(QIODevice::ReadOnly) || !copy.open(QIODevice::WriteOnly | QIODevice::Truncate))
    return fail(QStringLiteral("cannot copy the movie"));
  const int64_t failAfter = gFailWritesAfterBytes.load();
  while (!source.atEnd()) {
    const QByteArray chunk = source.read(1 << 20);
    if (chunk.isEmpty() && source.error() != QFile::NoError) return fail(QStringLiteral("cannot read the movie"));
    if (failAfter > 0 && copy.pos() + chunk.size() > failAfter) return fail(QStringLiteral("write failed (test)"));
    if (copy.write(chunk) != chunk.size()) return fail(QStringLiteral("cannot copy the movie"));
  }
  if (!copy.seek(movieBox->first) || copy.write(movieBox->second) != movieBox->second.size() || !copy.flush())
    return fail(QStringLiteral("cannot copy the movie"));
  copy.close();
  return temporary.commit(true);
}

void BRNQuickTimeUtility32::setWriteFailureAfterBytesForTesting(int64_t bytes) { gFailWritesAfterBytes.store(bytes); }
