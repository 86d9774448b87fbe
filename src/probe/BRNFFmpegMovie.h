#pragma once

#include <QMutex>
#include <QString>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>

#include "platform/LibavInput.h"
#include "platform/LibavPointers.h"
#include "probe/BRNFFmpegObject.h"

class BRNMetadataWrapper;

// Opens one movie with the FFmpeg libraries and answers what its streams
// are: whether it holds a decodable video stream, its codecs, sizes and
// rates. One instance belongs to one thread at a time.
class BRNFFmpegMovie : public BRNFFmpegObject {
 public:
  // The stream index of "none".
  static constexpr int32_t kStreamNotFound = std::numeric_limits<int32_t>::max();
  // Codec types of firstStreamIndexInCurrentContextOfCodecType (libavutil's numbering).
  static constexpr int kCodecTypeVideo = AVMEDIA_TYPE_VIDEO;
  static constexpr int kCodecTypeAudio = AVMEDIA_TYPE_AUDIO;

  BRNFFmpegMovie();
  // initWithMovieAtPath: always an instance; openForReading() tells whether it opened.
  explicit BRNFFmpegMovie(const QString& path);
  ~BRNFFmpegMovie() override;
  BRNFFmpegMovie(const BRNFFmpegMovie&) = delete;
  BRNFFmpegMovie& operator=(const BRNFFmpegMovie&) = delete;

  bool openMovieAtPath(const QString& path);
  void tearDownMovieStructure();
  bool cleanUpMovieAllocationFailure();  // tears down; false

  bool openForReading() const { return openForReading_; }
  QString movieFilePath() const;
  void setMovieFilePath(const QString& path);

  int32_t firstStreamIndexInCurrentContextOfCodecType(int codecType) const;
  int32_t firstVideoStreamIndexInCurrentContext() const;
  int32_t firstAudioStreamIndexInCurrentContext() const;
  AVStream* activeStream() const;

  AVFormatContext* videoFormatContext() const { return input_.context(); }
  AVCodecContext* videoCodecContext() const { return videoCodecContext_.get(); }
  AVCodecContext* audioCodecContext() const { return audioCodecContext_.get(); }
  const AVCodec* videoDecoderCodec() const { return videoDecoderCodec_; }
  const AVCodec* audioDecoderCodec() const { return audioDecoderCodec_; }
  int32_t videoStreamIndex() const { return videoStreamIndex_; }
  int32_t audioStreamIndex() const { return audioStreamIndex_; }

  // Each answers none when its source is missing (or the movie is not open).
  std::optional<float> videoStreamFrameRate() const;
  std::optional<QString> videoCodecTitle() const;
  std::optional<QString> audioCodecTitle() const;
  std::optional<int> audioChannels() const;
  std::optional<int> audioSampleRate() const;
  std::optional<int> videoSampleRate() const;
  std::optional<int64_t> audioCodecBitRate() const;
  std::optional<int64_t> videoCodecBitRate() const;
  std::optional<int> gopSize() const;
  std::optional<int> encodedWidth() const;
  std::optional<int> encodedHeight() const;
  std::optional<int64_t> fileSize() const;
  std::optional<int64_t> duration() const;   // in AV_TIME_BASE units
  std::optional<int64_t> startTime() const;  // in AV_TIME_BASE units

  std::unique_ptr<BRNMetadataWrapper> ffmpegMovieMetadata() const;

  // True when the only picture is one still (a .THM thumbnail, a cover picture).
  bool isStillImage() const;

 private:
  mutable QMutex pathMutex_;
  QString movieFilePath_;
  LibavInput input_;
  libav::CodecContextPtr videoCodecContext_;
  libav::CodecContextPtr audioCodecContext_;
  const AVCodec* videoDecoderCodec_ = nullptr;
  const AVCodec* audioDecoderCodec_ = nullptr;
  bool openForReading_ = false;
  int32_t videoStreamIndex_ = kStreamNotFound;
  int32_t audioStreamIndex_ = kStreamNotFound;
};
