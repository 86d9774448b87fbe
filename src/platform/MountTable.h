#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// One line of /proc/<pid>/mountinfo (proc(5)):
//   36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw,errors=continue
// Path fields carry the kernel's octal escapes (\040 for a space, \011 tab,
// \012 line feed, \134 backslash), decoded here.
struct MountEntry {
  int mountId = 0;
  int parentId = 0;
  unsigned major = 0;
  unsigned minor = 0;
  QString root;        // the part of the file system mounted (not "/" for bind mounts, btrfs subvolumes)
  QString mountPoint;  // as the process sees it
  QString options;
  QString fsType;
  QString source;      // the device or the file system's own source text
  QString superOptions;
};

class MountTable {
 public:
  static constexpr const char* kDefaultPath = "/proc/self/mountinfo";

  // Lines that do not have the mountinfo shape are skipped.
  static QList<MountEntry> parse(const QByteArray& text);
  // Reads the table (the process's own by default); empty when it cannot be read.
  static QList<MountEntry> read(const QString& path = QString::fromLatin1(kDefaultPath));
  // Decodes the kernel's \NNN octal escapes; other bytes pass unchanged.
  static QByteArray unescape(QByteArrayView field);
};
