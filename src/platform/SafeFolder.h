#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// An open folder: entries are examined and removed relative to it, so a
// folder swapped for a link meanwhile cannot redirect a removal. Also makes
// the private per-run folders that only this user can enter.
class SafeFolder {
 public:
  explicit SafeFolder(const QString& path);
  ~SafeFolder();
  SafeFolder(const SafeFolder&) = delete;
  SafeFolder& operator=(const SafeFolder&) = delete;

  bool isOpen() const { return fd_ >= 0; }
  QStringList entryNames() const;
  // The identity (inode, size, modification time) of a regular file, not a
  // link and not a folder, directly in this folder; empty for anything else.
  QByteArray regularFileIdentity(const QString& name) const;
  // Up to `size` first bytes of a file directly in this folder, not
  // following a link; empty when it cannot be read.
  QByteArray head(const QString& name, int size) const;
  bool removeFile(const QString& name) const;

  // regularFileIdentity of a path, not following a final link.
  static QByteArray identityOfRegularFile(const QString& path);

  // A folder that only this user can enter. "name" in root is used when it
  // is free or already a private folder of this user; when it is a link, not
  // a folder, or owned by someone else, a fresh private folder beside it is
  // made instead, so nobody can plant files or links in a folder that is
  // cleaned at start. Empty when no private folder can be had.
  static QString makePrivateFolder(const QString& root, const QString& name);

  // The permissions a newly created file gets from this process's umask
  // (for files written through a temporary file of mode 0600).
  static int newFileMode();

 private:
  int fd_;
};
