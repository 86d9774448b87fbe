#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "platform/MountTable.h"

// Where the volume list comes from. The machine's own by default; tests put
// in a mount table text and a folder posing as /sys so that a temporary
// folder is a mounted card, or a private bus serving a fake disk service.
struct VolumeEnvironment {
  enum class DiskService { SystemBus, SessionBus, None };

  QString mountInfoPath = QString::fromLatin1(MountTable::kDefaultPath);
  QString sysRoot = QStringLiteral("/sys");
  DiskService diskService = DiskService::SystemBus;
  QString diskServiceName = QStringLiteral("org.freedesktop.UDisks2");
};

struct Volume {
  QString mountPoint;
  bool removable = false;
  QString device;       // the device text of the mount table, or the disk service's block object
  QString driveObject;  // the disk service's drive object; empty without the service
  QString label;        // the disk service's file system label; empty without the service
  bool ejectable = false;
};

// Mounted local volumes and which of them are removable media: from the
// UDisks2 disk service over D-Bus where it runs, otherwise from the mount
// table with the kernel's removable flags (most containers and CI).
class VolumeSource {
 public:
  // Every mounted local volume, ascending by mount point text.
  static QList<Volume> volumes();
  static QStringList removableVolumes();
  static QStringList localVolumes();

  // Unmounts the volume at the mount point and, when eject is set and the
  // disk service is there, ejects its drive; answers whether the unmount worked.
  static bool unmount(const QString& mountPoint, bool eject);
  // Relabels the file system mounted there; needs the disk service.
  static bool setLabel(const QString& mountPoint, const QString& label);

  static VolumeEnvironment environment();
  // Replaces the environment while it lives (tests).
  class ScopedEnvironment {
   public:
    explicit ScopedEnvironment(const VolumeEnvironment& environment);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

   private:
    VolumeEnvironment previous_;
  };

  // Writes, under folder, a mount table and a /sys look-alike in which each
  // removable path is a mounted card and each fixed path a fixed disk, and
  // answers the environment that reads them (no disk service). The paths
  // themselves are not created.
  static VolumeEnvironment writeFakeEnvironment(const QString& folder, const QStringList& removable,
                                                const QStringList& fixed = {});

  // The fallback's pieces.
  static QList<Volume> volumesFromMountTable(const QList<MountEntry>& entries, const QString& sysRoot);
  // True when the kernel marks the disk under the device as removable, or the
  // disk is an SD card (card readers on the MMC bus report 0 for removable).
  static bool blockDeviceIsRemovable(unsigned major, unsigned minor, const QString& source, const QString& sysRoot);
  // The mount point text as the kernel writes it (escapes for space, tab, line feed, backslash).
  static QByteArray escapeMountField(const QString& path);
};
