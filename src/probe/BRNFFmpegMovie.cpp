/*
 * Opens a media file with libav and reports what its container and codecs say about it. Opening
 * picks the first video and the first audio stream; a usable video decoder is required, while
 * sound is optional. The getters then read the container, the codec contexts and the decoder
 * descriptions, and give an empty optional when their source is absent. ffmpegMovieMetadata
 * gathers most of these answers into one wrapper. A failed open and the destructor share one
 * teardown, so no half-open state is left behind.
 */
#include "probe/BRNFFmpegMovie.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QSizeF>
#include <QVariantMap>

#include "probe/BRNMetadataWrapper.h"

BRNFFmpegMovie::BRNFFmpegMovie() = default;

BRNFFmpegMovie::BRNFFmpegMovie(const QString& path) {
  tearDownMovieStructure();
  setMovieFilePath(path);
  // The path is stored before the attempt, so movieFilePath still answers after a failed open.
  openForReading_ = openMovieAtPath(path);
}

BRNFFmpegMovie::~BRNFFmpegMovie() { tearDownMovieStructure(); }

// Returns a copy made while the lock is held. The mutex covers the path alone; the contexts and
// stream indices are not guarded by it.
QString BRNFFmpegMovie::movieFilePath() const {
  QMutexLocker lock(&pathMutex_);
  return movieFilePath_;
}

void BRNFFmpegMovie::setMovieFilePath(const QString& path) {
  QMutexLocker lock(&pathMutex_);
  movieFilePath_ = path;
}

// Returns true only with the video codec open. Each failure after the first teardown leaves
// through cleanUpMovieAllocationFailure, which also drops sound state already set up.
bool BRNFFmpegMovie::openMovieAtPath(const QString& path) {
  // Library registration is automatic in the current FFmpeg generation.
  tearDownMovieStructure();
  // The stream information pass fills what a container's header leaves
  // open (MPEG-TS codecs and sizes, frame rates); it reads a bounded amount.
  if (!input_.open(path, LibavInput::kDefaultTimeoutMs) || !input_.findStreamInfo())
    return cleanUpMovieAllocationFailure();

  videoStreamIndex_ = firstVideoStreamIndexInCurrentContext();
  if (videoStreamIndex_ == kStreamNotFound) return cleanUpMovieAllocationFailure();

  AVFormatContext* context = input_.context();
  audioStreamIndex_ = firstAudioStreamIndexInCurrentContext();
  if (audioStreamIndex_ != kStreamNotFound) {
    // The sound codec is described but not opened; a missing decoder is no failure.
    const AVCodecParameters* parameters = context->streams[audioStreamIndex_]->codecpar;
    // May be null for an unknown sound format. The context is then allocated without a codec and
    // still filled from the stream's parameters, so audioChannels and audioSampleRate can answer
    // while audioCodecTitle is empty.
    audioDecoderCodec_ = avcodec_find_decoder(parameters->codec_id);
    audioCodecContext_.reset(avcodec_alloc_context3(audioDecoderCodec_));
    // Failing to copy the parameters only drops the sound context; the open goes on, and the
    // getters that need that context answer empty.
    if (audioCodecContext_ && avcodec_parameters_to_context(audioCodecContext_.get(), parameters) < 0)
      audioCodecContext_.reset();
  }

  const AVCodecParameters* parameters = context->streams[videoStreamIndex_]->codecpar;
  videoDecoderCodec_ = avcodec_find_decoder(parameters->codec_id);
  // Unlike for sound, a missing decoder ends the open here, since the video codec has to be opened
  // below.
  if (videoDecoderCodec_ == nullptr) return cleanUpMovieAllocationFailure();
  videoCodecContext_.reset(avcodec_alloc_context3(videoDecoderCodec_));
  if (!videoCodecContext_ || avcodec_parameters_to_context(videoCodecContext_.get(), parameters) < 0)
    return cleanUpMovieAllocationFailure();
  if (avcodec_open2(videoCodecContext_.get(), videoDecoderCodec_, nullptr) < 0) return cleanUpMovieAllocationFailure();
  return true;
}

// Can be called repeatedly and on an object that never opened anything. The contexts are owned and
// freed here, while the two decoder pointers refer to libav's static descriptions and are only
// cleared. The stored path is kept.
void BRNFFmpegMovie::tearDownMovieStructure() {
  videoStreamIndex_ = kStreamNotFound;
  audioStreamIndex_ = kStreamNotFound;
  videoCodecContext_.reset();  // closes the codec as well
  audioCodecContext_.reset();
  input_.close();
  videoDecoderCodec_ = nullptr;
  audioDecoderCodec_ = nullptr;
}

// Always returns false, so a failing step can clean up and report in one return statement.
bool BRNFFmpegMovie::cleanUpMovieAllocationFailure() {
  tearDownMovieStructure();
  return false;
}

// Takes the first match in container order: with streams audio, video, audio, the video index is 1
// and the audio index 0. Later streams of the same type are ignored.
int32_t BRNFFmpegMovie::firstStreamIndexInCurrentContextOfCodecType(int codecType) const {
  const AVFormatContext* context = input_.context();
  if (context == nullptr) return kStreamNotFound;
  for (unsigned i = 0; i < context->nb_streams; ++i)
    if (context->streams[i]->codecpar->codec_type == codecType) return int32_t(i);
  return kStreamNotFound;
}

int32_t BRNFFmpegMovie::firstVideoStreamIndexInCurrentContext() const {
  return firstStreamIndexInCurrentContextOfCodecType(kCodecTypeVideo);
}

int32_t BRNFFmpegMovie::firstAudioStreamIndexInCurrentContext() const {
  return firstStreamIndexInCurrentContextOfCodecType(kCodecTypeAudio);
}

// Checks the index against the open container before using it. The stream belongs to input_, so
// the pointer must not be kept past a teardown.
AVStream* BRNFFmpegMovie::activeStream() const {
  const AVFormatContext* context = input_.context();
  if (context == nullptr || videoStreamIndex_ < 0 || videoStreamIndex_ == kStreamNotFound ||
      unsigned(videoStreamIndex_) >= context->nb_streams)
    return nullptr;
  return context->streams[videoStreamIndex_];
}

std::optional<float> BRNFFmpegMovie::videoStreamFrameRate() const {
  const AVStream* stream = activeStream();
  // A zero numerator means the rate is unknown, and a zero denominator would divide by zero; both
  // give no answer.
  if (stream == nullptr || stream->r_frame_rate.num == 0 || stream->r_frame_rate.den == 0) return std::nullopt;
  // Rates are fractions: 30000/1001 becomes about 29.97. Converting before dividing keeps the
  // decimals, which integer division would cut to 29.
  return float(stream->r_frame_rate.num) / float(stream->r_frame_rate.den);
}

// This is libav's short decoder name, such as "h264", not a display title from
// BRNFFmpegDefinitions.
std::optional<QString> BRNFFmpegMovie::videoCodecTitle() const {
  if (videoDecoderCodec_ == nullptr || videoDecoderCodec_->name == nullptr) return std::nullopt;
  return QString::fromLatin1(videoDecoderCodec_->name);
}

std::optional<QString> BRNFFmpegMovie::audioCodecTitle() const {
  if (audioDecoderCodec_ == nullptr || audioDecoderCodec_->name == nullptr) return std::nullopt;
  return QString::fromLatin1(audioDecoderCodec_->name);
}

std::optional<int> BRNFFmpegMovie::audioChannels() const {
  if (!audioCodecContext_) return std::nullopt;
  return audioCodecContext_->ch_layout.nb_channels;
}

std::optional<int> BRNFFmpegMovie::audioSampleRate() const {
  if (!audioCodecContext_) return std::nullopt;
  return audioCodecContext_->sample_rate;
}

std::optional<int> BRNFFmpegMovie::videoSampleRate() const {
  if (!videoCodecContext_) return std::nullopt;
  return videoCodecContext_->sample_rate;
}

// An empty answer means there is no sound context. A value of 0 can still come back, when libav
// does not know the rate; the same holds for videoCodecBitRate.
std::optional<int64_t> BRNFFmpegMovie::audioCodecBitRate() const {
  if (!audioCodecContext_) return std::nullopt;
  return audioCodecContext_->bit_rate;
}

std::optional<int64_t> BRNFFmpegMovie::videoCodecBitRate() const {
  if (!videoCodecContext_) return std::nullopt;
  return videoCodecContext_->bit_rate;
}

std::optional<int> BRNFFmpegMovie::gopSize() const {
  if (!videoCodecContext_) return std::nullopt;
  return videoCodecContext_->gop_size;
}

std::optional<int> BRNFFmpegMovie::encodedWidth() const {
  if (!videoCodecContext_) return std::nullopt;
  return videoCodecContext_->width;
}

std::optional<int> BRNFFmpegMovie::encodedHeight() const {
  if (!videoCodecContext_) return std::nullopt;
  return videoCodecContext_->height;
}

std::optional<int64_t> BRNFFmpegMovie::fileSize() const {
  // The container's byte count: what its reader sees of the file.
  const AVFormatContext* context = input_.context();
  // Some formats do their own input and have no byte reader, so pb can be null even with the
  // container open.
  if (context == nullptr || context->pb == nullptr) return std::nullopt;
  const int64_t size = avio_size(context->pb);
  // avio_size reports failure as a negative error code, for instance when the source cannot tell
  // its size; that must not pass as a size.
  if (size < 0) return std::nullopt;
  return size;
}

// Counted in AV_TIME_BASE units, microseconds, so 90 seconds is 90000000. An unknown length comes
// through as AV_NOPTS_VALUE, not as an empty optional; startTime follows the same rule.
std::optional<int64_t> BRNFFmpegMovie::duration() const {
  const AVFormatContext* context = input_.context();
  if (context == nullptr) return std::nullopt;
  return context->duration;
}

std::optional<int64_t> BRNFFmpegMovie::startTime() const {
  const AVFormatContext* context = input_.context();
  if (context == nullptr) return std::nullopt;
  return context->start_time;
}

std::unique_ptr<BRNMetadataWrapper> BRNFFmpegMovie::ffmpegMovieMetadata() const {
  QVariantMap values;
  // Takes an optional of whatever type and inserts it only when it holds a value, so a missing key
  // means "not known". A held 0 is still inserted.
  auto put = [&values](const QString& key, const auto& value) {
    if (value) values.insert(key, QVariant::fromValue(*value));
  };
  put(BRNMediaMetadataVideoCodecTitleKey, videoCodecTitle());
  put(BRNMediaMetadataAudioCodecTitleKey, audioCodecTitle());
  put(BRNMediaMetadataAudioChannelsKey, audioChannels());
  put(BRNMediaMetadataFileSizeKey, fileSize());
  put(BRNMediaMetadataVideoBitRateKey, videoCodecBitRate());
  put(BRNMediaMetadataAudioBitRateKey, audioCodecBitRate());
  put(BRNMediaMetadataVideoSampleRateKey, videoSampleRate());
  put(BRNMediaMetadataAudioSampleRateKey, audioSampleRate());
  put(BRNMediaMetadataVideoFrameRate, videoStreamFrameRate());
  const std::optional<int> width = encodedWidth();
  const std::optional<int> height = encodedHeight();
  // The two size entries go in together or not at all: 1920 and 1080 give the size 1920 by 1080
  // and the text "1920 x 1080".
  if (width && height) {
    values.insert(BRNMediaMetadataCodecDimensionsKey, QSizeF(*width, *height));
    values.insert(BRNMediaMetadataCodecDimensionsDescriptionKey, QStringLiteral("%1 x %2").arg(*width).arg(*height));
  }
  auto wrapper = std::make_unique<BRNMetadataWrapper>();
  // The map holds only values, nothing that points into libav's structures, so its entries stay
  // good after this movie is torn down.
  wrapper->updateMetadataKeyValuesFromDictionary(values);
  return wrapper;
}

// Decided from the container's context alone; the chosen streams and codec contexts play no part.
bool BRNFFmpegMovie::isStillImage() const { return LibavInput::isStillImage(input_.context()); }
