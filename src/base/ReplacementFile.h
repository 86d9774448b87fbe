#pragma once

#include <QString>

// The one atomic write of a file: a new file for a destination under a
// reserved hidden name in the same folder (so the final rename never crosses
// a file system), removed when the object goes away unless commit() moved it
// into place. The name is ".<destination's name>.fenlo-XXXXXX<.extension>":
// what a killed writer leaves is recognisable and never the destination's own
// name; it keeps the destination's extension, since writers pick their format
// from it, and holds no "%", which image writers would read as a sequence
// pattern. A destination whose name leaves no room for that cannot be
// reserved (the name is never shortened into another file's), unless the
// writer asks for the short name.
class ReplacementFile {
 public:
  // How the new file is made. A short name (".~.fenlo-XXXXXX<.extension>",
  // the extension left out where it does not fit) fits beside any
  // destination's name, for writers that keep no format in the name. The new
  // file is private to its owner until the commit, unless it takes the
  // folder's permissions: those of any new file there (the umask, the
  // folder's default ACL), for files that others share.
  struct Style {
    bool shortName;
    bool folderPermissions;
  };

  explicit ReplacementFile(const QString& destination) : ReplacementFile(destination, Style{false, false}) {}
  ReplacementFile(const QString& destination, Style style);
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  bool isReserved() const { return !path_.isEmpty(); }
  // Why the new file could not be made (the system's reason), when it could not.
  QString failure() const { return failure_; }
  int failureCode() const { return failureCode_; }
  QString path() const { return path_; }
  QString destination() const { return destination_; }

  // Gives the new file the destination's permissions and owner when that
  // exists, flushes it to disk, renames it over the destination (with
  // replace false an existing destination is kept and the commit fails) and
  // flushes the folder, which makes the rename itself durable. On failure the
  // reason goes to *reason when asked for, else to the log.
  bool commit(bool replace = true, QString* reason = nullptr);

  // Points a later commit at another name in the same folder, for writers
  // that move on to a free name when theirs was taken meanwhile.
  void retarget(const QString& destination) { destination_ = destination; }

  // Whether a file name is one a replacement file reserves (what a killed
  // writer leaves behind), never a finished file.
  static bool isReservedName(const QString& fileName);

  // Writes bytes to a new file and commits it over destination; false
  // (with the reason) when any step fails, the destination then as it was.
  static bool writeAtomically(const QString& destination, const QByteArray& bytes, QString* reason = nullptr);

  // The last step of a commit on its own, for writers that rename by
  // themselves (the settings store's): flushes the folder holding path, so
  // that a rename into it survives a crash.
  static void flushFolderOf(const QString& path);

 private:
  QString destination_;
  QString path_;
  QString failure_;
  int failureCode_ = 0;
  bool committed_ = false;
};
