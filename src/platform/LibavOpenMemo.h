#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

struct LibavOpenOptions;

// While one lives, the opens of LibavInput on the thread that made it that
// failed are remembered and answered again without reading the file: the
// several askers of one file's acceptance (the library open, then families
// that open the movie themselves) pay for one open instead of one each.
// Memos nest; the innermost one answers. Only failures are kept: an open
// that succeeded leaves an input its asker goes on reading.
class LibavOpenMemo {
 public:
  LibavOpenMemo();
  ~LibavOpenMemo();
  LibavOpenMemo(const LibavOpenMemo&) = delete;
  LibavOpenMemo& operator=(const LibavOpenMemo&) = delete;

  // The calling thread's innermost memo, or null.
  static LibavOpenMemo* current();

  // What names an open: the path and the options it was opened with.
  static QByteArray keyFor(const QString& path, const LibavOpenOptions& options);
  // The reason an earlier open of the path with default options failed on
  // the calling thread while its memos live, if one did.
  static std::optional<QString> knownFailure(const QString& path);

  // The demuxer's name of an earlier open of the path with default options
  // that succeeded on the calling thread while its memos live, if one did.
  static std::optional<QString> knownFormat(const QString& path);

  // The reason an earlier open with the same key failed, if one did.
  std::optional<QString> failure(const QByteArray& key) const;
  void rememberFailure(const QByteArray& key, const QString& reason);
  void rememberFormat(const QByteArray& key, const QString& demuxer);

 private:
  LibavOpenMemo* previous_;
  QHash<QByteArray, QString> failures_;
  QHash<QByteArray, QString> formats_;
};
