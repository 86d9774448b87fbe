#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/QTTime.h"

struct AVFormatContext;
struct AVOutputFormat;
struct AVStream;

// Writes movie files with libavformat stream copy. Every write is one Job:
// streams of one or more inputs, tag edits and added data streams, written
// to a hidden temporary file beside the destination that is checked, patched
// and renamed over it (ReplacementFile). Any failure (or a kill mid-way)
// leaves the destination untouched; on failure the temporary file is removed.
class MovieRemuxer {
 public:
  struct StreamEdit {
    QMap<QString, QString> setTags;  // added or replaced
    QStringList removeTags;          // removed (applied before setTags)
    bool removeAllTags = false;      // applied first
    // The default/enabled flag. QuickTime writers keep the first track of a
    // media type enabled when no track of that type would be.
    std::optional<bool> enabled;
  };

  struct Edits {
    // The container's tags: removeAll first, then removals, then additions.
    bool removeAllContainerTags = false;
    QStringList removeContainerTags;
    QMap<QString, QString> setContainerTags;
    QMap<int, StreamEdit> streams;  // by stream index of the first input
    // Muxer options, e.g. {"movflags", "use_metadata_tags"}.
    QMap<QString, QString> muxerOptions;
    // Checks the finished temporary file before it replaces the movie; false
    // (with a reason) abandons the write, without a log line. Empty: no check.
    std::function<bool(const QString& temporaryPath, QString* reason)> verify;
    // Test seam: the output fails once this many bytes were written (0: never).
    int64_t failAfterBytes = 0;
  };

  struct Input {
    QString path;
    // Its first time is moved onto the first input's first time.
    bool alignStartWithFirst = false;
  };

  // A sound stream of an input, copied after the first input's streams and
  // never the default track.
  struct SoundStream {
    int input = 0;
    int stream = -1;
  };

  // A stream made by the job whose one sample lasts from start for duration,
  // in a time base of the first input's movie time scale (the first video
  // stream's, else QuickTime's 600).
  struct DataStream {
    uint32_t codecTag = 0;
    int32_t rateNumerator = 0;  // its frame rate
    int32_t rateDenominator = 1;
    QByteArray sample;
    QTTime start;
    QTTime duration;
  };

  enum class TimecodeTracks {
    // QuickTime writers make a 'tmcd' track from the first video stream's
    // "timecode" tag; the first old track's timecode moves there instead of
    // the track being copied (which would give two).
    CarryAsTag,
    // Copied with their sample description; writers without timecode tracks drop them.
    Keep,
  };

  // One output stream, in output order, as the patch hook sees it.
  struct WrittenStream {
    int input = -1;        // -1: an added data stream
    int sourceStream = -1;  // in its input, or the index in dataStreams
    uint32_t codecTag = 0;
    QByteArray extradata;  // of the source stream
    bool sourceIsDefault = false;
  };

  struct Job {
    QString destination;  // its extension chooses the writer
    QList<Input> inputs;  // every stream of the first is copied
    QList<SoundStream> soundStreams;
    QList<DataStream> dataStreams;
    TimecodeTracks timecodeTracks = TimecodeTracks::CarryAsTag;
    Edits edits;
    // Completes the finished temporary file before the check (e.g. header
    // fields a writer cannot express); false (with a reason) fails the job.
    std::function<bool(const QString& temporaryPath, const QList<WrittenStream>& streams, QString* reason)> patch;
    // The log line's verb: "Could not <action> <destination>: <reason>".
    QString action = QStringLiteral("rewrite");
  };

  // True when the job's destination was written; false (and *error, logged
  // unless the verifier refused) otherwise.
  static bool run(const Job& job, QString* error = nullptr);

  // The movie rewritten in place with the edits.
  static bool rewrite(const QString& path, const Edits& edits, QString* error = nullptr);

  // A new stream of output carrying a copy of source: codec parameters (its
  // four-character code only where the writer maps it to the same codec),
  // time base, rates, aspect, disposition and tags. None when out of memory.
  static AVStream* addCopiedStream(AVFormatContext* output, const AVStream* source);

  // The libavformat muxer that writes files like this one: chosen from the
  // extension ("mov", "mp4", "3gp", "mxf", "avi", "dv", "mpegts"...), "" when none.
  static QString muxerNameForPath(const QString& path);
  // True when that muxer writes QuickTime-family files (which hold timecode tracks).
  static bool writesQuickTime(const QString& path);
};
