/*
 * Opens a movie through LibavInput, describes its streams as tracks and decodes single pictures
 * from it. Opening can stop after the header; completeOpening then runs the stream information
 * pass later, and the tracks are described afresh. Most queries read the stored tracks, time scale
 * and picture stream, while others ask the open libavformat context. Pictures come from
 * decodePicture, which moves the input's shared read position, and decodeFrame scales them into an
 * RGB image. The current time is a stored value that the image methods do not consult.
 */
#include "platform/QTMovie.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/intreadwrite.h>
#include <libavutil/mathematics.h>
#include <libavutil/pixdesc.h>
#include <libavutil/timecode.h>
#include <libswscale/swscale.h>
}

#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/LibavInput.h"
#include "platform/LibavPointers.h"
#include "platform/MovieRemuxer.h"

namespace {

// libavformat's own unit for container times, a million to the second; decodePicture takes its
// target in it too.
constexpr int32_t kMicrosecondScale = AV_TIME_BASE;
// A poster is the first picture the decoder gives; a stream that gives none
// within this many packets of its own (or within the deadline) has none.
constexpr int kMaxPosterPackets = 1500;

struct MediaTypeRow {
  QTMediaType type;
  const char* name;
};
// Other has an empty name, the same answer QTMediaTypeName gives for a type without a row.
constexpr std::array<MediaTypeRow, 6> kMediaTypeNames = {{
    {QTMediaType::Video, "vide"},
    {QTMediaType::Sound, "soun"},
    {QTMediaType::TimeCode, "tmcd"},
    {QTMediaType::Text, "text"},
    {QTMediaType::Data, "data"},
    {QTMediaType::Other, ""},
}};

// libavformat keeps a tag's first character in the lowest byte, so the loop starts there:
// 0x31637661 reads "avc1". Bytes that cannot be printed become question marks, so the tag 0x1b
// gives four of them, while a tag of 0 gives an empty string.
QString fourCharacterCode(uint32_t tag) {
  if (tag == 0) return {};
  QString code;
  for (int shift = 0; shift < 32; shift += 8) {
    const char c = char((tag >> shift) & 0xff);
    code.append(c >= 0x20 && c < 0x7f ? QChar::fromLatin1(c) : QChar(u'?'));
  }
  return code;
}

QTMediaType mediaTypeOf(const AVStream* stream) {
  const AVCodecParameters* parameters = stream->codecpar;
  // QuickTime timecode tracks arrive as data streams tagged 'tmcd'.
  if (parameters->codec_tag == MKTAG('t', 'm', 'c', 'd')) return QTMediaType::TimeCode;
  // A data stream without the 'tmcd' tag still counts as timecode when it carries a "timecode" tag
  // in its metadata.
  switch (parameters->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
      return QTMediaType::Video;
    case AVMEDIA_TYPE_AUDIO:
      return QTMediaType::Sound;
    case AVMEDIA_TYPE_SUBTITLE:
      return QTMediaType::Text;
    case AVMEDIA_TYPE_DATA:
      return av_dict_get(stream->metadata, "timecode", nullptr, 0) ? QTMediaType::TimeCode : QTMediaType::Data;
    default:
      return QTMediaType::Other;
  }
}

// Divides out common factors, so 60000/2002 becomes 30000/1001.
AVRational reduced(AVRational rate) {
  AVRational out{0, 1};
  av_reduce(&out.num, &out.den, rate.num, rate.den, INT32_MAX);
  return out;
}

// A colour tag's name, "" for the unspecified and reserved values.
QString colourTagName(const char* name, bool specified) {
  // libavutil returns null for values it has no name for.
  if (!specified || name == nullptr || qstrcmp(name, "reserved") == 0 || qstrcmp(name, "unknown") == 0) return {};
  return QString::fromLatin1(name);
}

// Prefers the average rate and falls back to libavformat's base rate. 0/1 stands for an unknown
// rate, so callers must test the numerator before they invert or use it.
AVRational frameRateOf(const AVStream* stream) {
  if (stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0) return reduced(stream->avg_frame_rate);
  if (stream->r_frame_rate.num > 0 && stream->r_frame_rate.den > 0) return reduced(stream->r_frame_rate);
  return AVRational{0, 1};
}

// The size a picture is shown at: the sample aspect applied to the width.
QSize displaySizeOf(const AVCodecParameters* parameters) {
  int width = parameters->width;
  const AVRational aspect = parameters->sample_aspect_ratio;
  // An aspect of 0 means unknown and leaves the width alone. A 720x576 picture with an aspect of
  // 16:15 is shown 768 wide; the height stays as stored.
  if (aspect.num > 0 && aspect.den > 0 && aspect.num != aspect.den)
    width = int(av_rescale(width, aspect.num, aspect.den));
  return QSize(width, parameters->height);
}

// Fits a size within a box keeping its proportions; never enlarges. Even
// dimensions are not needed: the target is an RGB image.
QSize fittedSize(const QSize& size, const QSize& box) {
  // An invalid or empty box means no limit, which storedFirstFrame relies on. 1920x1080 in a
  // 400x400 box becomes 400x225.
  if (!box.isValid() || box.isEmpty() || (size.width() <= box.width() && size.height() <= box.height())) return size;
  QSize fitted = size.scaled(box, Qt::KeepAspectRatio);
  // A very flat picture can round to nothing: 4000x2 in a 100x100 box has a height of 0, and an
  // image without height would be null.
  return QSize(std::max(1, fitted.width()), std::max(1, fitted.height()));
}

}  // namespace

QString QTMediaTypeName(QTMediaType type) {
  for (const MediaTypeRow& row : kMediaTypeNames)
    if (row.type == type) return QString::fromLatin1(row.name);
  return {};
}

// All state behind QTMovie. The movie counts as valid while input is open, and everything taken
// from the streams is filled in by describeTracks.
struct QTMovie::Private {
  QString path;
  QString error;
  // Kept from opening, because completeOpening and each picture request start a new deadline of
  // this length.
  int timeoutMs = kDefaultOpenTimeoutMs;
  LibavInput input;
  QList<QTTrack> tracks;
  int videoStream = -1;  // the picture: first video stream that is not a cover
  // Units per second of duration and current; stays at microseconds unless the picture stream has
  // a time base of the form 1/n.
  int32_t timeScale = kMicrosecondScale;
  QTTime duration = QTTime::indefinite();
  QTTime current = QTTime::make(0, kMicrosecondScale);
  bool atStart = true;  // nothing read since the stream information pass
  bool complete = false;        // the stream information pass has run
  bool headerComplete = false;  // see QTMovie::headerIsComplete

  bool open(const QString& filePath, int timeout, Stage stage);
  bool completeOpening(bool ownDeadline);
  bool headerNamesEveryStream() const;
  void describeTracks();
  AVStream* stream(int index) const {
    AVFormatContext* context = input.context();
    return context && index >= 0 && index < int(context->nb_streams) ? context->streams[index] : nullptr;
  }
  QImage decodeFrame(int64_t targetMicroseconds, const QSize& maxSize, bool applyAspect = true);
  // The first picture shown at or after the time, decoded; null when none.
  libav::FramePtr decodePicture(int64_t targetMicroseconds);
};

bool QTMovie::Private::open(const QString& filePath, int timeout, Stage stage) {
  path = filePath;
  timeoutMs = timeout;
  if (!input.open(filePath, timeout, &error)) return false;
  // Judged before the stream information pass, so the answer concerns the header alone and does
  // not change when the pass fills gaps later.
  headerComplete = headerNamesEveryStream();
  if (stage == Stage::HeaderOnly) {
    // Tracks described at this stage may lack values that only the pass finds; completeOpening
    // replaces them.
    describeTracks();
    return true;
  }
  return completeOpening(false);
}

// A pass run later has its own deadline; run at once it shares the open's.
bool QTMovie::Private::completeOpening(bool ownDeadline) {
  // A movie opened whole answers true at once, so calling this again costs nothing.
  if (complete) return true;
  if (!input.isOpen()) return false;
  if (ownDeadline) input.restartDeadline(timeoutMs);
  if (!input.findStreamInfo(&error)) {
    // Closing makes isValid false, even for a movie whose header had opened well.
    input.close();
    return false;
  }
  complete = true;
  // The pass can add streams and fill in sizes, rates and durations, so earlier descriptions are
  // out of date.
  describeTracks();
  return true;
}

bool QTMovie::Private::headerNamesEveryStream() const {
  const AVFormatContext* context = input.context();
  // Some formats announce their streams only as packets are read, so a header without streams
  // cannot count as complete.
  if (context == nullptr || context->nb_streams == 0) return false;
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    const AVCodecParameters* parameters = context->streams[i]->codecpar;
    if (parameters->codec_type == AVMEDIA_TYPE_VIDEO) {
      if (parameters->codec_id == AV_CODEC_ID_NONE || parameters->width <= 0 || parameters->height <= 0) return false;
    } else if (parameters->codec_type == AVMEDIA_TYPE_AUDIO) {
      // Sound needs a codec, a sample rate and a channel count. Streams that are neither picture
      // nor sound are not examined and do not make the header incomplete.
      if (parameters->codec_id == AV_CODEC_ID_NONE || parameters->sample_rate <= 0 ||
          parameters->ch_layout.nb_channels <= 0)
        return false;
    }
  }
  return true;
}

// Needs an open input, since the context is used without a test. It may run twice on one movie, so
// the list and the picture stream are reset first.
void QTMovie::Private::describeTracks() {
  AVFormatContext* context = input.context();
  tracks.clear();
  videoStream = -1;
  int coverStream = -1;
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    const AVStream* st = context->streams[i];
    const AVCodecParameters* parameters = st->codecpar;
    QTTrack track;
    track.streamIndex = int(i);
    track.mediaType = mediaTypeOf(st);
    if (parameters->codec_id != AV_CODEC_ID_NONE) track.codecName = QString::fromLatin1(avcodec_get_name(parameters->codec_id));
    track.codecTag = fourCharacterCode(parameters->codec_tag);
    track.bitRate = parameters->bit_rate;
    // The only stream of a file counts as enabled even when the container does not flag it as
    // default.
    track.enabled = (st->disposition & AV_DISPOSITION_DEFAULT) != 0 || context->nb_streams == 1;
    track.attachedPicture = (st->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
    track.metadata = LibavInput::tags(st->metadata);
    if (const AVDictionaryEntry* tc = av_dict_get(st->metadata, "timecode", nullptr, 0))
      track.timecode = QString::fromUtf8(tc->value);
    // With a time base of 1/n the duration keeps its exact value in scale n. Others are converted
    // to microseconds: 300 units of 1001/30000 become 10010000. A missing duration stays
    // indefinite.
    if (st->time_base.num == 1 && st->time_base.den > 0 && st->duration != AV_NOPTS_VALUE)
      track.mediaDuration = QTTime::make(st->duration, st->time_base.den);
    else if (st->duration != AV_NOPTS_VALUE)
      track.mediaDuration = QTTime::make(av_rescale_q(st->duration, st->time_base, AV_TIME_BASE_Q), kMicrosecondScale);
    else
      track.mediaDuration = QTTime::indefinite();
    const AVRational rate = frameRateOf(st);
    // Only picture and timecode tracks are given a rate; the others keep the defaults of QTTrack.
    if (track.mediaType == QTMediaType::Video || track.mediaType == QTMediaType::TimeCode) {
      track.frameRateNumerator = rate.num;
      track.frameRateDenominator = rate.den;
      track.frameRate = rate.num > 0 ? av_q2d(rate) : 0.0;
    }
    if (track.mediaType == QTMediaType::Video) {
      track.encodedSize = QSize(parameters->width, parameters->height);
      track.naturalSize = displaySizeOf(parameters);
      track.colorTransfer = colourTagName(av_color_transfer_name(parameters->color_trc),
                                          parameters->color_trc != AVCOL_TRC_UNSPECIFIED);
      track.colorPrimaries = colourTagName(av_color_primaries_name(parameters->color_primaries),
                                           parameters->color_primaries != AVCOL_PRI_UNSPECIFIED);
      // Covers are remembered apart so that a real video stream wins even when the cover comes
      // first in the file.
      if (track.attachedPicture) {
        if (coverStream < 0) coverStream = int(i);
      } else if (videoStream < 0) {
        videoStream = int(i);
      }
    } else if (track.mediaType == QTMediaType::Sound) {
      track.sampleRate = parameters->sample_rate;
      track.channels = parameters->ch_layout.nb_channels;
    }
    // QuickTime 'tmcd' sample description after its 16-byte header:
    // reserved(4) flags(4) time scale(4) frame duration(4) frames(1).
    if (parameters->codec_tag == MKTAG('t', 'm', 'c', 'd') && parameters->extradata_size >= 17) {
      const uint8_t* bytes = parameters->extradata;
      QTTimecodeDefinition definition;
      // The fields are big-endian, and AV_RB32 reads them on any host at any alignment. The length
      // test above allows for the frame count, the 17th byte.
      definition.flags = int32_t(AV_RB32(bytes + 4));
      definition.timeScale = int32_t(AV_RB32(bytes + 8));
      definition.frameDuration = int32_t(AV_RB32(bytes + 12));
      definition.numFrames = bytes[16];
      track.timecodeDefinition = definition;
    }
    tracks.append(track);
  }
  // With nothing but a cover, as in a music file, the cover serves as the picture.
  if (videoStream < 0) videoStream = coverStream;

  if (const AVStream* video = stream(videoStream); video && video->time_base.num == 1 && video->time_base.den > 0)
    timeScale = video->time_base.den;
  // Converted into the time scale chosen just above, so that step must come first: 5000000
  // microseconds become 3000 at a scale of 600. An unknown duration leaves the field as it was.
  if (context->duration != AV_NOPTS_VALUE && context->duration >= 0)
    duration = QTTime::make(av_rescale_q(context->duration, AV_TIME_BASE_Q, AVRational{1, timeScale}), timeScale);
  // Goes back to zero in the new scale, so a position set before completeOpening is lost.
  current = QTTime::make(0, timeScale);
}

// Builds a new decoder for each call, so no pictures from an earlier read are left in it; the read
// position of the input is shared between calls. A target of 0 takes the first picture without
// looking at timestamps. The result is null when the stream, decoder, seek or data gives nothing
// usable.
libav::FramePtr QTMovie::Private::decodePicture(int64_t targetMicroseconds) {
  AVFormatContext* context = input.context();
  AVStream* st = stream(videoStream);
  if (st == nullptr) return {};
  const AVCodec* decoder = avcodec_find_decoder(st->codecpar->codec_id);
  if (decoder == nullptr) return {};
  libav::CodecContextPtr codec(avcodec_alloc_context3(decoder));
  if (!codec || avcodec_parameters_to_context(codec.get(), st->codecpar) < 0) return {};
  // One thread: frame threads would hold back the first picture until each
  // of them had a packet, which is most of the cost of a poster.
  codec->thread_count = 1;
  // Permits shortcuts that do not follow the codec's specification exactly, trading accuracy for
  // speed.
  codec->flags2 |= AV_CODEC_FLAG2_FAST;
  if (avcodec_open2(codec.get(), decoder, nullptr) < 0) return {};

  // Each request gets the whole timeout for itself, however long ago the movie was opened.
  input.restartDeadline(timeoutMs);
  // Timestamps in a file need not begin at 0. With a start of 1400000, a target of 2000000 looks
  // for 3400000; negative targets count as 0.
  const int64_t startMicroseconds = context->start_time != AV_NOPTS_VALUE ? context->start_time : 0;
  const int64_t wanted = startMicroseconds + std::max<int64_t>(0, targetMicroseconds);
  const bool seeking = targetMicroseconds > 0;
  // Right after opening, the packets the stream information pass read are
  // still queued from the start of the file; later reads seek back first.
  if (seeking) {
    // Seeking backward lands at or before the wanted time, normally on a key frame, so the decoder
    // has the pictures it needs. accept then drops those that come too early.
    if (av_seek_frame(context, -1, wanted, AVSEEK_FLAG_BACKWARD) < 0) return {};
  } else if (!atStart) {
    // The result is not tested: an input that cannot seek is read on from where it stands.
    avformat_seek_file(context, -1, INT64_MIN, startMicroseconds, startMicroseconds, 0);
  }
  atStart = false;

  libav::PacketPtr packet(av_packet_alloc());
  libav::FramePtr frame(av_frame_alloc());
  if (!packet || !frame) return {};
  bool haveFrame = false;
  // A frame counts once it is shown at or after the wanted time.
  auto accept = [&]() {
    if (!seeking) return true;
    const int64_t pts = frame->best_effort_timestamp;
    // A picture without a timestamp cannot be compared, so it is taken rather than read past.
    if (pts == AV_NOPTS_VALUE) return true;
    // The conversion rounds, so a picture at 333333 us still answers a request for 333334 us.
    return av_rescale_q(pts, st->time_base, AV_TIME_BASE_Q) >= wanted - 1;  // 1 us of rounding
  };
  // One packet may release no picture or several. This takes them until one is accepted or the
  // decoder has no more to give, which it reports as a negative result.
  auto drain = [&]() {
    while (!haveFrame) {
      const int result = avcodec_receive_frame(codec.get(), frame.get());
      if (result < 0) return;
      if (accept()) haveFrame = true;
      else av_frame_unref(frame.get());
    }
  };
  int videoPackets = 0;
  bool ended = false;
  // The packet limit counts the picture stream only; the deadline also bounds a file in which
  // other streams fill long stretches.
  while (!haveFrame && !ended && videoPackets < kMaxPosterPackets && !input.deadlinePassed()) {
    const int result = av_read_frame(context, packet.get());
    // The end of the file and a read error are handled alike: whatever the decoder still holds is
    // tried before giving up. A very short clip may release its first picture only here.
    if (result < 0) {
      ended = true;
      avcodec_send_packet(codec.get(), nullptr);  // flush the pictures the decoder holds
      drain();
      break;
    }
    if (packet->stream_index == videoStream) {
      ++videoPackets;
      // A packet the decoder rejects (damaged data) is skipped; later ones may decode.
      avcodec_send_packet(codec.get(), packet.get());
      drain();
    }
    // av_read_frame hands over a new reference each time, so packets of the other streams must be
    // released as well.
    av_packet_unref(packet.get());
  }
  if (!haveFrame || frame->width <= 0 || frame->height <= 0) return {};
  return frame;
}

// Decodes one picture, works out its shown size, then converts and shrinks it in a single scaler
// pass. Without a picture or a scaler the image is null.
QImage QTMovie::Private::decodeFrame(int64_t targetMicroseconds, const QSize& maxSize, bool applyAspect) {
  const libav::FramePtr frame = decodePicture(targetMicroseconds);
  if (!frame) return {};
  const AVStream* st = stream(videoStream);
  QSize display(frame->width, frame->height);
  // The aspect carried by the picture itself goes before the stream's; the stream's is used when
  // the picture has none.
  const AVRational aspect = frame->sample_aspect_ratio.num > 0 ? frame->sample_aspect_ratio : st->codecpar->sample_aspect_ratio;
  if (applyAspect && aspect.num > 0 && aspect.den > 0 && aspect.num != aspect.den)
    display.setWidth(std::max(1, int(av_rescale(frame->width, aspect.num, aspect.den))));
  const QSize target = fittedSize(display, maxSize);
  // Matches AV_PIX_FMT_RGB32 below: both are 32-bit words in the host's byte order, so the scaler
  // can write straight into the image.
  QImage image(target, QImage::Format_RGB32);
  if (image.isNull()) return {};
  libav::SwsContextPtr scaler(sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), target.width(),
                                             target.height(), AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr));
  if (!scaler) return {};
  uint8_t* destination[4] = {image.bits(), nullptr, nullptr, nullptr};
  // QImage decides the length of its rows, so the stride is asked for rather than computed from
  // the width.
  const int destinationStride[4] = {int(image.bytesPerLine()), 0, 0, 0};
  // sws_scale returns the number of rows written; with none, the image memory would still be
  // uninitialised.
  if (sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, destination, destinationStride) <= 0)
    return {};
  return image;
}

// Failure does not throw and the result is dropped here; callers must ask isValid and errorString.
QTMovie::QTMovie(const QString& path, int timeoutMs) : d_(std::make_unique<Private>()) {
  d_->open(path, timeoutMs, Stage::Whole);
}

QTMovie::QTMovie(const QString& path, Stage stage, int timeoutMs) : d_(std::make_unique<Private>()) {
  d_->open(path, timeoutMs, stage);
}

// Defined here because destroying the unique_ptr needs the complete Private type.
QTMovie::~QTMovie() = default;

std::unique_ptr<QTMovie> QTMovie::movieWithFile(const QString& path, QString* error) {
  auto movie = std::make_unique<QTMovie>(path);
  if (movie->isValid()) return movie;
  if (error) *error = movie->errorString();
  return nullptr;
}

// Reads only the header, without the stream information pass, so a format that names its streams
// later is refused if none is known yet.
bool QTMovie::canInitWithFile(const QString& path) {
  LibavInput input;
  return input.open(path, kDefaultOpenTimeoutMs) && input.context()->nb_streams > 0;
}

bool QTMovie::isValid() const { return d_->input.isOpen(); }
// Time may have passed since the header was read, so this pass gets its own deadline.
bool QTMovie::completeOpening() { return d_->completeOpening(true); }
bool QTMovie::headerIsComplete() const { return d_->headerComplete; }
QString QTMovie::errorString() const { return d_->error; }
QString QTMovie::filePath() const { return d_->path; }

// The name may be a comma-separated list when one demuxer serves several formats, such as
// "mov,mp4,m4a,3gp,3g2,mj2", so compare its parts and not the whole string.
QString QTMovie::formatName() const {
  const AVFormatContext* context = d_->input.context();
  return context && context->iformat ? QString::fromLatin1(context->iformat->name) : QString();
}

// Without a picture stream the index is -1, which matches no track, and the size returned is
// invalid.
QSize QTMovie::naturalSize() const {
  for (const QTTrack& track : d_->tracks)
    if (track.streamIndex == d_->videoStream) return track.naturalSize;
  return {};
}

QTTime QTMovie::duration() const { return d_->duration; }
int32_t QTMovie::timeScale() const { return d_->timeScale; }

int64_t QTMovie::bitRate() const {
  const AVFormatContext* context = d_->input.context();
  return context ? context->bit_rate : 0;
}

// Asked of the file system on each call, so it follows changes made to the file after opening.
int64_t QTMovie::fileSize() const { return isValid() ? QFileInfo(d_->path).size() : 0; }

QList<QTTrack> QTMovie::tracks() const { return d_->tracks; }

QList<QTTrack> QTMovie::tracksOfMediaType(QTMediaType type) const {
  QList<QTTrack> matching;
  for (const QTTrack& track : d_->tracks)
    if (track.mediaType == type) matching.append(track);
  return matching;
}

// Also true when a cover is the only picture; tracksOfMediaType counts covers as video too.
bool QTMovie::hasVideo() const { return d_->videoStream >= 0; }
bool QTMovie::hasAudio() const { return !tracksOfMediaType(QTMediaType::Sound).isEmpty(); }

// The container's tags as they stand, including structure tags such as "creation_time", which
// QTMetaData leaves out of its items.
QMap<QString, QString> QTMovie::metadata() const {
  const AVFormatContext* context = d_->input.context();
  return context ? LibavInput::tags(context->metadata) : QMap<QString, QString>();
}

QVariantMap QTMovie::movieAttributes() const {
  QVariantMap attributes;
  if (!isValid()) return attributes;
  const QFileInfo info(d_->path);
  attributes.insert(QTMovieNaturalSizeAttribute, QSizeF(naturalSize()));
  attributes.insert(QTMovieDurationAttribute, QVariant::fromValue(duration()));
  attributes.insert(QTMovieTimeScaleAttribute, int(timeScale()));
  // Editing means re-muxing, so it takes both a writable file and an extension for which a muxer
  // exists.
  attributes.insert(QTMovieEditableAttribute, info.isWritable() && !MovieRemuxer::muxerNameForPath(d_->path).isEmpty());
  attributes.insert(QTMovieHasVideoAttribute, hasVideo());
  attributes.insert(QTMovieHasAudioAttribute, hasAudio());
  attributes.insert(QTMovieFileNameAttribute, d_->path);
  attributes.insert(QTMovieDisplayNameAttribute, info.fileName());
  attributes.insert(QTMovieDataSizeAttribute, qint64(info.size()));
  attributes.insert(QTMovieModificationTimeAttribute, info.lastModified());
  const QString created = metadata().value(QStringLiteral("creation_time"));
  const QDateTime creation = QDateTime::fromString(created, Qt::ISODateWithMs);
  // The attribute is left out when the tag is missing or cannot be parsed, so callers get an
  // invalid QVariant rather than a wrong time.
  if (creation.isValid()) attributes.insert(QTMovieCreationTimeAttribute, creation);
  return attributes;
}

// Builds the whole map for one value; to read several keys, call movieAttributes once.
QVariant QTMovie::attributeForKey(const QString& key) const { return movieAttributes().value(key); }

// The first source that has one wins: a timecode track, then the picture stream's tag, then the
// container's tag.
std::optional<QString> QTMovie::timecode() const {
  for (const QTTrack& track : d_->tracks)
    if (track.mediaType == QTMediaType::TimeCode && track.timecode) return track.timecode;
  for (const QTTrack& track : d_->tracks)
    if (track.streamIndex == d_->videoStream && track.timecode) return track.timecode;
  const QMap<QString, QString> tags = metadata();
  if (tags.contains(QStringLiteral("timecode"))) return tags.value(QStringLiteral("timecode"));
  return std::nullopt;
}

// Counts the whole frames between the start and time, then lets libavutil add them to the track's
// starting timecode. At 25 frames a second, 0.99 s is 24.75 frames, so 01:00:00:00 gives
// 01:00:00:24. Rounding down is needed because a frame keeps its timecode until the next one
// begins.
std::optional<QString> QTMovie::timecodeAtTime(const QTTrack& track, const QTTime& time) const {
  if (!track.timecode) return std::nullopt;
  AVRational rate{track.frameRateNumerator, track.frameRateDenominator};
  // The sample description states the timecode's own rate, so it goes before the track's rate; the
  // picture stream's rate is the last resort.
  if (track.timecodeDefinition && track.timecodeDefinition->timeScale > 0 && track.timecodeDefinition->frameDuration > 0)
    rate = AVRational{track.timecodeDefinition->timeScale, track.timecodeDefinition->frameDuration};
  if (rate.num <= 0 || rate.den <= 0) {
    const AVStream* video = d_->stream(d_->videoStream);
    rate = video ? frameRateOf(video) : AVRational{0, 1};
  }
  if (rate.num <= 0 || rate.den <= 0) return std::nullopt;
  rate = reduced(rate);
  const QByteArray start = track.timecode->toLatin1();
  AVTimecode tc{};
  // Fails when the text is not a timecode or libavutil does not support the rate.
  if (av_timecode_init_from_string(&tc, rate, start.constData(), nullptr) < 0) return std::nullopt;
  // Stays 0 for an indefinite, zero or negative time, which gives the starting timecode itself.
  int64_t frames = 0;
  if (!time.isIndefinite() && time.timeValue > 0)
    frames = av_rescale_q_rnd(time.timeValue, AVRational{1, time.timeScale}, av_inv_q(rate),
                              static_cast<AVRounding>(AV_ROUND_DOWN | AV_ROUND_PASS_MINMAX));
  char text[AV_TIMECODE_STR_SIZE] = {};
  // libavutil takes the frame number as an int, so very large counts are capped instead of
  // wrapping round.
  av_timecode_make_string(&tc, text, int(std::min<int64_t>(frames, INT32_MAX)));
  return QString::fromLatin1(text);
}

QString QTMovie::colorTransfer() const {
  for (const QTTrack& track : d_->tracks)
    if (track.streamIndex == d_->videoStream) return track.colorTransfer;
  return {};
}

QString QTMovie::colorPrimaries() const {
  for (const QTTrack& track : d_->tracks)
    if (track.streamIndex == d_->videoStream) return track.colorPrimaries;
  return {};
}

double QTMovie::frameRate() const {
  const AVStream* video = d_->stream(d_->videoStream);
  if (video == nullptr) return 0.0;
  const AVRational rate = frameRateOf(video);
  return rate.num > 0 ? av_q2d(rate) : 0.0;
}

// An estimate from duration and rate; no frames are counted. 10.01 s at 30000/1001 gives 300.
std::optional<int64_t> QTMovie::videoFrameCount() const {
  const QList<QTTrack> video = tracksOfMediaType(QTMediaType::Video);
  if (video.isEmpty()) return std::nullopt;
  const QTTrack& track = video.first();
  const double rate = track.exactFrameRate();
  // The track's own duration is preferred, since the movie's can be longer when another stream
  // outlasts the picture.
  const double seconds = !track.mediaDuration.isIndefinite() && track.mediaDuration.seconds() > 0
                             ? track.mediaDuration.seconds()
                         : duration().isIndefinite() ? 0.0
                                                     : duration().seconds();
  // Written as negated comparisons so that a NaN is refused along with zero and negative values.
  if (!(rate > 0) || !(seconds > 0) || !std::isfinite(seconds * rate)) return std::nullopt;
  return std::llround(seconds * rate);
}

// Rounded to the movie's time scale: at a scale of 600, 25 frames a second gives exactly 24, while
// 30000/1001 gives 20 for a true 20.02. A value of 0 means the frame length is unknown or too
// short for the scale.
QTTime QTMovie::frameDuration() const {
  const AVStream* video = d_->stream(d_->videoStream);
  const AVRational rate = video ? frameRateOf(video) : AVRational{0, 1};
  if (rate.num <= 0) return QTTime::make(0, d_->timeScale);
  return QTTime::make(av_rescale_q(1, av_inv_q(rate), AVRational{1, d_->timeScale}), d_->timeScale);
}

QTTime QTMovie::currentTime() const { return d_->current; }

void QTMovie::setCurrentTime(const QTTime& time) {
  // Stored in the movie's scale, which the stepping methods depend on, and kept between zero and
  // the duration when that is known. Nothing is decoded here.
  QTTime wanted = time.isIndefinite() ? QTTime::make(0, d_->timeScale) : time.convertedToScale(d_->timeScale);
  if (wanted.timeValue < 0) wanted.timeValue = 0;
  if (!d_->duration.isIndefinite() && d_->duration < wanted) wanted = d_->duration;
  d_->current = wanted;
}

void QTMovie::gotoBeginning() { setCurrentTime(QTTime::make(0, d_->timeScale)); }
// Without a known duration there is no end to go to, and the position becomes zero.
void QTMovie::gotoEnd() { setCurrentTime(d_->duration.isIndefinite() ? QTTime::make(0, d_->timeScale) : d_->duration); }

void QTMovie::stepForward() {
  const QTTime step = frameDuration();
  // Without a known frame the movie has nowhere to step to; go to the end
  // so that a caller stepping until the end stops.
  if (step.timeValue <= 0) return gotoEnd();
  // setCurrentTime holds the result at the duration, so stepping on from the last frame stays at
  // the end.
  setCurrentTime(d_->current + step);
}

void QTMovie::stepBackward() {
  const QTTime step = frameDuration();
  // An unknown frame length leaves the position where it is, and a step back past the beginning is
  // held at zero by setCurrentTime.
  setCurrentTime(QTTime::make(d_->current.timeValue - std::max<int64_t>(step.timeValue, 0), d_->timeScale));
}

// Const for the caller, yet it moves the read position and the deadline held in Private, so calls
// on one movie must not overlap. The same goes for the other methods that decode.
QImage QTMovie::posterFrame(const QSize& maxSize) const {
  return isValid() ? d_->decodeFrame(0, maxSize) : QImage();
}

// The invalid size lifts the limit and false leaves out the sample aspect, so a 720x576 picture
// comes back as 720x576 whatever its shown width.
QImage QTMovie::storedFirstFrame() const { return isValid() ? d_->decodeFrame(0, QSize(), false) : QImage(); }

QList<QTFrameTimecode> QTMovie::firstFrameTimecodes() const {
  if (!isValid()) return {};
  const libav::FramePtr frame = d_->decodePicture(0);
  if (!frame) return {};
  const AVFrameSideData* side = av_frame_get_side_data(frame.get(), AV_FRAME_DATA_S12M_TIMECODE);
  // The payload is a count, then up to three SMPTE 12M binary timecodes
  // (one per clock timestamp of the picture timing or time code SEI).
  if (side == nullptr || side->size < sizeof(uint32_t)) return {};
  const auto* words = reinterpret_cast<const uint32_t*>(side->data);
  // Trusts the stored count only as far as the payload reaches: 16 bytes hold the count and three
  // timecodes. The size test above guarantees one word, so the subtraction cannot wrap below zero.
  const uint32_t count = std::min<uint32_t>(words[0], uint32_t(side->size / sizeof(uint32_t)) - 1);
  const AVStream* video = d_->stream(d_->videoStream);
  AVRational rate = av_guess_frame_rate(d_->input.context(), const_cast<AVStream*>(video), frame.get());
  // The rate is needed to turn the binary frame digits into text, so a common one stands in when
  // none can be guessed.
  if (rate.num <= 0 || rate.den <= 0) rate = AVRational{30000, 1001};
  QList<QTFrameTimecode> out;
  for (uint32_t i = 0; i < std::min<uint32_t>(count, 3); ++i) {
    char text[AV_TIMECODE_STR_SIZE];
    // The two zeros keep the drop-frame flag and the field bit in play when the text is made.
    av_timecode_make_smpte_tc_string2(text, rate, words[i + 1], 0, 0);
    QTFrameTimecode timecode;
    timecode.timecode = QString::fromLatin1(text);
    // libavutil writes a semicolon before the frame digits of a drop-frame timecode and a colon
    // otherwise.
    timecode.dropFrame = timecode.timecode.contains(QLatin1Char(';'));
    out.append(timecode);
  }
  return out;
}

// Gives the first picture shown at or after the time, so a time beyond the last picture normally
// yields a null image. An indefinite time means the beginning, and currentTime is not changed.
QImage QTMovie::frameImageAtTime(const QTTime& time, const QSize& maxSize) const {
  if (!isValid()) return {};
  const int64_t microseconds = time.isIndefinite() ? 0 : time.convertedToScale(kMicrosecondScale).timeValue;
  return d_->decodeFrame(microseconds, maxSize);
}

bool QTMovie::isStillImage() const { return isValid() && LibavInput::isStillImage(d_->input.context()); }
