#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

struct AVFormatContext;
struct AVOutputFormat;
struct AVStream;

// Rewrites a movie file with libavformat stream copy, applying edits to its
// tags, and replaces the original atomically: everything is written to a
// hidden temporary file in the same folder, flushed to disk and renamed over
// the movie. Any failure (or a kill mid-way) leaves the original untouched;
// on failure the temporary file is removed.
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
    QMap<int, StreamEdit> streams;  // by input stream index
    // Muxer options, e.g. {"movflags", "use_metadata_tags"}.
    QMap<QString, QString> muxerOptions;
    // Checks the finished temporary file before it replaces the movie; false
    // (with a reason) abandons the rewrite, without a log line. Empty: no check.
    std::function<bool(const QString& temporaryPath, QString* reason)> verify;
    // Test seam: the output fails once this many bytes were written (0: never).
    int64_t failAfterBytes = 0;
  };

  // True when the movie was rewritten; false (and *error, logged unless the
  // verifier refused) otherwise.
  static bool rewrite(const QString& path, const Edits& edits, QString* error = nullptr);

  // A new stream of output carrying a copy of source: codec parameters (its
  // four-character code only where the writer maps it to the same codec),
  // time base, rates, aspect, disposition and tags. None when out of memory.
  static AVStream* addCopiedStream(AVFormatContext* output, const AVStream* source);

  // The libavformat muxer that writes files like this one: chosen from the
  // extension ("mov", "mp4", "3gp", "mxf", "avi", "dv", "mpegts"...), "" when none.
  static QString muxerNameForPath(const QString& path);
};
