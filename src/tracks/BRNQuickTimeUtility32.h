#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

#include "platform/QTMovie.h"
#include "tracks/QTTimecodeDescription.h"
#include "tracks/QuickTimeUtilities.h"

// Error codes of the movie operations, with the movie toolbox's values.
namespace QTError {
inline constexpr int16_t noErr = 0;
inline constexpr int16_t couldNotResolveDataRef = -2000;
inline constexpr int16_t invalidMedia = -2008;
inline constexpr int16_t invalidTrack = -2009;
inline constexpr int16_t invalidMovie = -2010;
}  // namespace QTError

// A movie as the player plays it: the movie file, plus the sound tracks
// copied into it from separate sound files (Panasonic P2 cards keep each
// audio channel in a file of its own). The playback engine plays filePath()
// with soundFiles() as its external audio; writeToFile() makes the same
// movie on disk by stream copy.
class QTPlaybackMovie {
 public:
  struct SoundTrack {
    QString filePath;      // the sound file
    int streamIndex = -1;  // the sound stream in that file
    QString codecName;
    QTTime duration;       // the source track's whole duration, placed at time 0
    double volume = 1.0;
  };

  explicit QTPlaybackMovie(const QString& moviePath) : filePath_(moviePath) {}

  QString filePath() const { return filePath_; }
  QList<SoundTrack> addedSoundTracks() const { return soundTracks_; }
  // The files of the added sound tracks, each once, in the order added.
  QStringList soundFiles() const;
  void addSoundTrack(const SoundTrack& track) { soundTracks_.append(track); }

  // The movie's own streams and every added sound track, stream copied into
  // path (written to a temporary file beside it, then renamed into place).
  bool writeToFile(const QString& path, QString* error = nullptr) const;
  // Test seam: writeToFile fails once this many bytes were written (0: never).
  void setFailWriteAfterBytes(int64_t bytes) { failWriteAfterBytes_ = bytes; }

 private:
  QString filePath_;
  QList<SoundTrack> soundTracks_;
  int64_t failWriteAfterBytes_ = 0;
};

// Display of an added timecode track: the band under the picture.
struct QTTimecodeTrackDisplay {
  int fontSize = 12;
  bool showTimecode = true;
  QSize movieSize;  // the picture's natural size
};

// Timecode tracks and sound tracks of QuickTime movies.
//
// Reading goes through the movie layer (a timecode track is a stream whose
// 'tmcd' sample gives the start frame). Writing re-muxes the movie file with
// libavformat stream copy into a temporary file in the same folder, adds
// the new 'tmcd' tracks as streams whose one sample is the start frame
// number, then corrects the track headers the muxer cannot express (the
// drop-frame flag, the display band) and renames the file into place. A
// failure at any point leaves the original file as it was.
class BRNQuickTimeUtility32 : public QuickTimeUtilities {
 public:
  // ---- Sound tracks ----
  // Adds every sound track of source to destination, in track order. The
  // first track that cannot be copied (no known codec) ends the copy with
  // its error; tracks added before it stay.
  static int16_t QTUCopySoundTracks(const QTMovie* sourceMovie, QTPlaybackMovie* destinationMovie);

  // ---- Reading timecode ----
  // The movie's first timecode track; none without one.
  static std::optional<QTTrack> QTTC_GetTimeCodeMediaHandler(const QTMovie* movie);
  // The timecode the first timecode track shows at the movie's current time.
  static std::optional<QString> QTTC_FindCurrentTimeCode(const QTMovie* movie);
  static std::optional<QString> QTTC_ShowCurrentTimeCode(const QTMovie* movie);
  // One timecode per frame from the beginning to the end (empty without a
  // timecode track; "00:00:00:00" for frames that show none).
  static QStringList timecodeSeriesForMovie(QTMovie* movie);
  // The MovieRateDefinition of the track's definition; 101 when it has none.
  static MovieRateDefinition timecodeRateDefinitionForTrack(const QTTrack& track);
  // The track's start timecode, trimmed; none when it has no timecode.
  static std::optional<QString> timecodeStartTimeInQTTimecodeTrack(const QTTrack& track);
  static MovieRateDefinition findTimeCodeRateDefinitionFromTimecodeDef(const TimeCodeDef& definition);

  // ---- Definitions ----
  static TimeCodeDef timecodeDefinitionFromVideoFrameRate(uint32_t videoFrameRate);
  static int32_t timeScaleForVideoFrameRate(uint32_t videoFrameRate);
  static int32_t frameCountFromVideoFrameRate(uint32_t videoFrameRate);
  static TimeCodeDef timeCodeDefinitionFromRate(MovieRateDefinition rate);
  static TimeCodeDef findTimeCodeDefinitionFromRate(MovieRateDefinition rate);
  // The definition as a file stores it. Two rows of the rate tables do not
  // describe a countable timecode and are corrected here: the interlaced
  // codes give the field rate as time scale with frames per second halved,
  // so a frame lasts two fields (frameDuration 200, not 100); and SMPTE 12M
  // drop-frame counting exists only at 30 and 60 frames, so the drop flag
  // of 23.976 is cleared (readers refuse it).
  static TimeCodeDef fileTimecodeDefinition(const TimeCodeDef& definition);

  // Four decimal fields at positions 0, 3, 6 and 9 of the text (at most 15 characters).
  static bool timecodeToTimeCodeRecord(const QString& timecode, TimeCodeRecord* record);
  static bool convertStringToTimeCodeRecord(const QString& timecode, TimeCodeRecord* record);
  // The frame number of a timecode under a definition: frames counted at
  // numFrames per second, less the SMPTE 12M drop-frame labels when the
  // definition is drop frame (2 a minute at 30, 4 at 60, none in every tenth minute).
  static int32_t TCTimeCodeToFrameNumber(const TimeCodeDef& definition, const TimeCodeRecord& record);

  // ---- Adding timecode tracks (the movie's file is rewritten) ----
  // Each new track is a 'tmcd' track whose one sample, the start frame
  // number, lasts the movie's duration (or the segment's); the movie's own
  // timecode tracks are kept, so a track added to a movie that has one comes
  // second. The band the track shows is as wide as the picture and
  // fontSize * 1.25 + 14 high under it, in font 21, bold, at fontSize. A file
  // has no separate "show" switch, so a track that is not to be shown
  // (includeTimeCode false) is stored disabled. The movie object passed in
  // still shows the file as it was opened: open the file again to see the
  // new track. False (logged) for no movie, a movie that is not a QuickTime
  // file, or any failure; the file is then unchanged.
  static bool addTimecodeTrackToMovie(const QTMovie* movie, uint32_t videoFrameRate, const QString& beginningTimecode,
                                      bool includeTimeCode, int fontSize);
  static bool insertTimeCodeTrackIntoMovie(const QTMovie* movie, MovieRateDefinition rate, const QString& startTime,
                                           bool includeTimeCode, int fontSize);
  static bool insertTimecodeSegmentsIntoMovie(const QTMovie* movie, int fontSize,
                                              const QList<QTTimecodeDescription>& timecodes);

  // ---- Track headers of a written movie (bytes of its 'moov' box) ----
  struct TimecodeTrackHeader {
    std::optional<TimeCodeDef> definition;         // written into the 'tmcd' sample description
    std::optional<bool> enabled;                   // the track header's enabled flag
    std::optional<QTTimecodeTrackDisplay> display;  // band size, position and text style
  };
  // Applies headers[k] to the k-th timecode track of the box. False when
  // the bytes are not a well-formed 'moov' box; nothing is changed then.
  static bool patchTimecodeTrackHeaders(QByteArray* moov, const QList<TimecodeTrackHeader>& headers);
  // The 'moov' box of a movie file and its offset, read with bounds checks.
  static std::optional<std::pair<qint64, QByteArray>> readMovieBox(const QString& filePath);
  // Copies the movie file, applies the headers to the copy and renames the
  // copy over the file; the media data are not touched. The copy fails once
  // failAfterBytes were written (a test seam; 0: never).
  static bool rewriteTimecodeTrackHeaders(const QString& filePath, const QList<TimecodeTrackHeader>& headers,
                                          int64_t failAfterBytes = 0);
};
