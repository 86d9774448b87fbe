#pragma once

#include <QByteArray>
#include <QString>

#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// A walk over a folder tree through directory descriptors (openat/fstatat),
// shared by the folder and file helpers. It never follows a symbolic link to
// a folder (a link loop on a card cannot make it recurse) and never leaves
// the folder it was given; a folder that cannot be read is logged and left
// out, so the answer is partial, never an error.
//
// The walk is iterative and openat-relative, so neither the stack nor
// PATH_MAX limits its depth, and it keeps at most a few dozen descriptors open.
// Names that could not be handed on as paths are skipped, logged once per
// folder: names whose bytes are not valid UTF-8 (Fenlo carries paths as text,
// and such a name would come back as a path that does not exist) and entries
// whose paths would reach PATH_MAX (nothing could open them by name).
//
// Entries of each folder are visited in byte order of their names, a folder
// before its contents, so every walk answers the same list on every machine.
class TreeWalker {
 public:
  enum class Action { Continue, SkipChildren, Stop };

  struct Entry {
    int parentFd;                    // the folder holding the entry, open during the visit
    const char* name;                // the entry's own name
    const QByteArray& relativePath;  // raw bytes below the start, "/"-joined
    unsigned char type;              // DT_* of the entry itself (a link is DT_LNK)
    int depth;                       // 1 for entries directly inside the start
  };

  struct Listed {
    std::string name;
    unsigned char type;  // DT_* of the entry itself
  };

  using Visitor = std::function<Action(const Entry&)>;

  enum class SkipReason { NotUtf8, PathTooLong };
  // Told of every folder in which a walk or a listing skipped names, once
  // per folder and reason (besides the log line); set at start-up by tools
  // that tell their user. Answers the previous observer.
  using SkipObserver = std::function<void(const QString& folder, int count, SkipReason reason)>;
  static SkipObserver setSkipObserver(SkipObserver observer);

  // Visits every entry below the folder. Answers false when the folder, or a
  // folder below it, could not be read (each case logged once).
  static bool walk(const QString& directory, const Visitor& visit);

  // The entries directly inside the folder in the walk's order, or none (and
  // a log line unless quiet) when it cannot be listed. Follows a link given as
  // the folder itself, as a walk does for its start.
  static std::optional<std::vector<Listed>> list(const QString& directory, bool quiet = false);

  // Status of an entry with a link followed; false when nothing exists there.
  static bool followedStatus(const Entry& entry, struct stat& status);
  // Status of the entry itself.
  static bool ownStatus(const Entry& entry, struct stat& status);

  // Deletes the item at the path and, for a real folder, everything below it.
  // A link is removed as a link; its target is never touched. On failure the
  // errno of the step that failed goes to error.
  static bool removeTree(const QString& path, int* error = nullptr);
  // The same for an entry relative to an open folder.
  static bool removeTreeAt(int parentFd, const char* name, int* error = nullptr);

  static QString decode(const QByteArray& bytes);
  static QByteArray encode(const QString& path);
};
