#pragma once

// The files directly inside one folder of a card, found by name without
// regard to letter case (cameras write upper case; copies made by hand on
// other systems sometimes do not). Listed once; symbolic links are left out
// (a card check never follows them).

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

class CardFolder {
 public:
  explicit CardFolder(const QString& path);

  const QString& path() const { return path_; }
  bool exists() const { return exists_; }
  // The file's full path when the folder holds a regular file of that name.
  std::optional<QString> file(const QString& name) const;
  // Every regular file whose name ends with the suffix (any case), in byte order.
  QStringList filesEndingWith(const QString& suffix) const;
  // The names of the sub-folders, in byte order.
  const QStringList& folders() const { return folders_; }

 private:
  QString path_;
  bool exists_ = false;
  QStringList names_;  // regular files, byte order
  QStringList folders_;
  QHash<QString, QString> byUpperName_;
};
