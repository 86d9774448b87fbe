#pragma once

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QMap>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/QTTime.h"

// The movie object of the application, over libavformat/libavcodec/libswscale.
// It opens anything libavformat demuxes (QuickTime/MP4 family, MXF, DV, AVI,
// MPEG-TS...) and answers sizes, times, tracks, attributes, the timecode of a
// timecode track and poster frames. One instance belongs to one thread at a
// time; separate instances may be used on separate threads.
//
// Times are relative to the movie's start (the container's start time is
// taken off) and expressed in the movie's time scale: the time base of the
// first video stream when it is 1/N, else 1/1000000.

enum class QTMediaType { Video, Sound, TimeCode, Text, Data, Other };

// QuickTime's four-character media type names for a media type ("vide",
// "soun", "tmcd", "text", "data", "" for Other).
QString QTMediaTypeName(QTMediaType type);

// The timecode definition a QuickTime 'tmcd' sample description carries
// (flags, time scale, frame duration, frames per second).
struct QTTimecodeDefinition {
  int32_t flags = 0;  // 1: drop frame
  int32_t timeScale = 0;
  int32_t frameDuration = 0;
  uint8_t numFrames = 0;
};

// One SMPTE 12M timecode a picture carries (H.264 picture timing or HEVC
// time code SEI, as the decoder exports it).
struct QTFrameTimecode {
  QString timecode;  // HH:MM:SS:FF, ";" before the frames when the drop flag is set
  bool dropFrame = false;
};

struct QTTrack {
  int streamIndex = -1;  // index in the container
  QTMediaType mediaType = QTMediaType::Other;
  QString codecName;      // libavcodec's short name ("h264", "pcm_s16le"), "" when none
  QString codecTag;       // the container's four-character code ("avc1", "tmcd"), "" when none
  QSize naturalSize;      // pixels, with the sample aspect applied to the width; video only
  QSize encodedSize;      // coded width and height; video only
  double frameRate = 0;   // frames per second (average rate, else the real base rate); 0 unknown
  int frameRateNumerator = 0;
  int frameRateDenominator = 0;
  int sampleRate = 0;     // sound only
  int channels = 0;       // sound only
  int64_t bitRate = 0;    // 0 unknown
  QTTime mediaDuration;   // in the stream's own time scale (a 'mdhd' time scale for QuickTime)
  bool enabled = true;    // the container's default/enabled flag
  bool attachedPicture = false;  // a cover picture, not a video
  std::optional<QString> timecode;  // the stream's "timecode" tag
  std::optional<QTTimecodeDefinition> timecodeDefinition;  // 'tmcd' tracks of QuickTime files
  QMap<QString, QString> metadata;  // the stream's tags
  // The stream's colour tags as libavutil names them ("arib-std-b67",
  // "smpte2084", "bt709"; "bt2020", "bt709"); "" when unspecified. Video only.
  QString colorTransfer;
  QString colorPrimaries;

  // The exact rate (numerator / denominator, 24000/1001 rather than 23.976)
  // where the stream gives one, else frameRate; 0 when unknown.
  double exactFrameRate() const {
    return frameRateNumerator > 0 && frameRateDenominator > 0 ? double(frameRateNumerator) / double(frameRateDenominator)
                                                               : frameRate;
  }
};

// Attribute keys of movieAttributes()/attributeForKey().
inline const QString QTMovieNaturalSizeAttribute = QStringLiteral("QTMovieNaturalSizeAttribute");  // QSizeF
inline const QString QTMovieDurationAttribute = QStringLiteral("QTMovieDurationAttribute");        // QTTime
inline const QString QTMovieTimeScaleAttribute = QStringLiteral("QTMovieTimeScaleAttribute");      // int
inline const QString QTMovieEditableAttribute = QStringLiteral("QTMovieEditableAttribute");        // bool
inline const QString QTMovieHasVideoAttribute = QStringLiteral("QTMovieHasVideoAttribute");        // bool
inline const QString QTMovieHasAudioAttribute = QStringLiteral("QTMovieHasAudioAttribute");        // bool
inline const QString QTMovieFileNameAttribute = QStringLiteral("QTMovieFileNameAttribute");        // QString, full path
inline const QString QTMovieDisplayNameAttribute = QStringLiteral("QTMovieDisplayNameAttribute");  // QString, file name
inline const QString QTMovieDataSizeAttribute = QStringLiteral("QTMovieDataSizeAttribute");        // qint64 bytes
// The container's "creation_time" tag; absent when the file has none.
inline const QString QTMovieCreationTimeAttribute = QStringLiteral("QTMovieCreationTimeAttribute");  // QDateTime
// The file's last modification (libavformat does not export the header's).
inline const QString QTMovieModificationTimeAttribute =
    QStringLiteral("QTMovieModificationTimeAttribute");  // QDateTime

class QTMovie {
 public:
  static constexpr int kDefaultOpenTimeoutMs = 20000;  // as LibavInput::kDefaultTimeoutMs

  // Opens the file; isValid() tells whether it worked, errorString() why not.
  // Only regular files are opened (a FIFO or device could block forever).
  // Reading is bounded: libavformat's reads are interrupted after timeoutMs.
  explicit QTMovie(const QString& path, int timeoutMs = kDefaultOpenTimeoutMs);
  // Opening in two stages, for a caller that acts on the container's header
  // while the stream information pass (which may decode pictures) runs on
  // another thread: made with HeaderOnly, the movie answers from the header
  // alone until completeOpening() has run.
  enum class Stage { Whole, HeaderOnly };
  QTMovie(const QString& path, Stage stage, int timeoutMs = kDefaultOpenTimeoutMs);
  ~QTMovie();
  QTMovie(const QTMovie&) = delete;
  QTMovie& operator=(const QTMovie&) = delete;

  // initWithFile:error: — a movie, or none with the reason in *error.
  static std::unique_ptr<QTMovie> movieWithFile(const QString& path, QString* error = nullptr);
  // canInitWithFile:
  static bool canInitWithFile(const QString& path);

  bool isValid() const;
  QString errorString() const;
  // The stream information pass of a movie made with HeaderOnly (nothing
  // when done already); false when it fails (errorString() says why), the
  // movie then closed.
  bool completeOpening();
  // Whether the header alone named every picture and sound stream's codec,
  // picture size, sample rate and channels (what a player needs before its
  // first packet), whatever the stage now.
  bool headerIsComplete() const;
  QString filePath() const;
  // libavformat's demuxer name ("mov,mp4,m4a,3gp,3g2,mj2", "mxf", "mpegts"); "" when not open.
  QString formatName() const;

  QSize naturalSize() const;  // of the first video track; empty when none
  QTTime duration() const;    // indefinite when unknown
  int32_t timeScale() const;
  int64_t bitRate() const;    // the container's overall bit rate; 0 unknown
  int64_t fileSize() const;

  QList<QTTrack> tracks() const;
  QList<QTTrack> tracksOfMediaType(QTMediaType type) const;
  bool hasVideo() const;
  bool hasAudio() const;

  // The container's tags (title, creation_time, timecode...).
  QMap<QString, QString> metadata() const;
  QVariantMap movieAttributes() const;
  QVariant attributeForKey(const QString& key) const;

  // The start timecode: the first timecode track's tag, else the first video
  // stream's, else the container's (MXF and DV put it there); none without.
  std::optional<QString> timecode() const;
  // The timecode that track shows at a movie time (frames counted at the
  // track's rate from its start timecode); none when it has no timecode.
  std::optional<QString> timecodeAtTime(const QTTrack& track, const QTTime& time) const;

  // The first video track's colour tags (QTTrack::colorTransfer and
  // colorPrimaries); "" when unspecified or without a picture.
  QString colorTransfer() const;
  QString colorPrimaries() const;

  // The picture's frame rate (first video track); 0 when unknown.
  double frameRate() const;
  // The frames a player steps through: the first video track's length (its
  // own, else the movie's) at its exact rate, rounded; none when unknown.
  std::optional<int64_t> videoFrameCount() const;
  // One frame of the first video track in the movie's time scale; zero when unknown.
  QTTime frameDuration() const;

  // The movie's current time, as the movie framework keeps it for stepping.
  QTTime currentTime() const;
  void setCurrentTime(const QTTime& time);  // clamped to [0, duration]
  void gotoBeginning();
  void gotoEnd();
  void stepForward();   // one frame, never past the duration
  void stepBackward();  // one frame, never before 0

  // The first decodable video frame, scaled to fit within maxSize keeping
  // the display aspect (never enlarged); an empty maxSize keeps the natural
  // size. A null image when there is no decodable picture.
  QImage posterFrame(const QSize& maxSize = QSize()) const;
  // The first decodable video frame at its stored size, the sample aspect
  // not applied (as the ffmpeg tool writes a still); null without one.
  QImage storedFirstFrame() const;
  // The SMPTE 12M timecodes the first shown picture carries in its SEI;
  // empty when it carries none (most encoders write none).
  QList<QTFrameTimecode> firstFrameTimecodes() const;
  // The first frame shown at or after a movie time.
  QImage frameImageAtTime(const QTTime& time, const QSize& maxSize = QSize()) const;

  // True when the only picture is a single still: an image demuxer
  // (a camera's .THM JPEG thumbnail, a PNG) or an attached picture.
  bool isStillImage() const;

  // Test seam: the jobs that rewrite this movie's file (timecode tracks,
  // track headers) fail once this many bytes were written (0: never).
  void setFailWriteAfterBytes(int64_t bytes) { failWriteAfterBytes_ = bytes; }
  int64_t failWriteAfterBytes() const { return failWriteAfterBytes_; }

 private:
  struct Private;
  std::unique_ptr<Private> d_;
  int64_t failWriteAfterBytes_ = 0;
};

Q_DECLARE_METATYPE(QTTime)
