#pragma once

#include <QString>

// A new file for a destination: a reserved temporary name in the same folder
// (so the final rename never crosses a file system), removed when the object
// goes away unless commit() moved it into place. The name keeps the
// destination's extension, since writers pick their format from it, and
// holds no "%", which image writers would read as a sequence pattern.
class ReplacementFile {
 public:
  explicit ReplacementFile(const QString& destination);
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  bool isReserved() const { return !path_.isEmpty(); }
  QString path() const { return path_; }
  // Flushes the file to disk, gives it the destination's permissions when
  // that exists, and renames it over the destination. With replace false an
  // existing destination is kept and the commit fails. Logged on failure.
  bool commit(bool replace = true);

  // The last step of every atomic write: gives the new file the
  // destination's permissions and owner when that exists, flushes it,
  // renames it over the destination (or beside none, with replace false)
  // and flushes the folder. On failure the reason is in *reason.
  static bool moveIntoPlace(const QString& from, const QString& destination, bool replace, QString* reason);

 private:
  QString destination_;
  QString path_;
  bool committed_ = false;
};
