/*
 * Lists mounted volumes and acts on them by mount point. volumes() takes a copy of the
 * process-wide environment, asks the disk service it names, and reads the mount table and the /sys
 * tree when that service gives no answer. Both routes fill the same Volume type, and a non-empty
 * driveObject marks one that came from the service; unmount and setLabel look the volume up afresh
 * and choose their way by that mark. The environment is guarded by one mutex and can be swapped
 * for a scope, with writeFakeEnvironment building files that the mount table route can read.
 */
#include "platform/VolumeSource.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

#include <algorithm>

#include "base/CommandRunner.h"
#include "base/Diagnostics.h"
#include "platform/UDisks2Client.h"

namespace {

// A function-local static is built on first use, so it is ready even for code that runs during
// static initialisation.
QMutex& environmentMutex() {
  static QMutex mutex;
  return mutex;
}

// Callers hold environmentMutex for as long as they use the reference.
VolumeEnvironment& currentEnvironment() {
  static VolumeEnvironment environment;
  return environment;
}

// File systems that are not volumes even when a /dev path is their source
// (snap packages are loop-mounted squashfs images).
const QSet<QString>& excludedTypes() {
  static const QSet<QString> types = {QStringLiteral("squashfs"), QStringLiteral("swap")};
  return types;
}

// File systems whose root field names a subvolume rather than a bind mount.
const QSet<QString>& subvolumeTypes() {
  static const QSet<QString> types = {QStringLiteral("btrfs")};
  return types;
}

// Flag files of /sys end with a line feed, so "1\n" comes back as "1". A file that cannot be
// opened gives an empty array, which equals none of the values tested for.
QByteArray readSmallFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.read(256).trimmed();
}

// The disk of a block device directory of /sys: the device itself, or the
// folder above for a partition.
QString diskDirectory(const QString& deviceDirectory) {
  // The kernel puts a "partition" file only in a partition's directory: .../sdb/sdb1 becomes
  // .../sdb, while .../sdb stays. The removable flag belongs to the disk, so it has to be looked
  // up there.
  if (QFileInfo::exists(deviceDirectory + QStringLiteral("/partition"))) {
    return QFileInfo(deviceDirectory).dir().path();
  }
  return deviceDirectory;
}

// Checks the disk's own marks first, then the devices it is built on, where a single removable one
// is enough. An unlocked card dm-0 leads through slaves/sdb1 to sdb, whose flag is "1". The depth
// starts at 0 and slaves are followed below 4, which bounds the recursion.
bool diskIsRemovable(const QString& disk, int depth) {
  if (readSmallFile(disk + QStringLiteral("/removable")) == "1") return true;
  if (readSmallFile(disk + QStringLiteral("/device/type")) == "SD") return true;
  // A mapped device (an unlocked encrypted card) is removable when what it maps is.
  if (depth < 4) {
    const QDir slaves(disk + QStringLiteral("/slaves"));
    for (const QFileInfo& slave : slaves.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
      // The entries of slaves are links; resolving them gives the real device path, whose parent
      // folder is the disk when the slave is a partition.
      if (diskIsRemovable(diskDirectory(slave.canonicalFilePath()), depth + 1)) return true;
    }
  }
  return false;
}

// Looks for signs of a system bus before a connection is tried. An address set in the environment
// counts by itself, without a check that anything answers there.
bool systemBusPresent() {
  if (!qEnvironmentVariableIsEmpty("DBUS_SYSTEM_BUS_ADDRESS")) return true;
  return QFileInfo::exists(QStringLiteral("/run/dbus/system_bus_socket")) ||
         QFileInfo::exists(QStringLiteral("/var/run/dbus/system_bus_socket"));
}

// The disk service for the environment, or none when it does not run there.
std::optional<UDisks2Client> diskService(const VolumeEnvironment& environment) {
  // QtDBus needs the application object for its connection thread.
  if (environment.diskService == VolumeEnvironment::DiskService::None || QCoreApplication::instance() == nullptr) {
    return std::nullopt;
  }
  // Only the system bus is checked beforehand; for the session bus, available() below decides
  // alone.
  if (environment.diskService == VolumeEnvironment::DiskService::SystemBus && !systemBusPresent()) return std::nullopt;
  const QDBusConnection bus = environment.diskService == VolumeEnvironment::DiskService::SystemBus
                                  ? QDBusConnection::systemBus()
                                  : QDBusConnection::sessionBus();
  UDisks2Client client(bus, environment.diskServiceName);
  if (!client.available()) return std::nullopt;
  return client;
}

// Compares code units, not by locale, so the order is the same on every machine and a parent such
// as "/media" comes before "/media/card".
void sortByMountPoint(QList<Volume>& volumes) {
  std::sort(volumes.begin(), volumes.end(), [](const Volume& a, const Volume& b) { return a.mountPoint < b.mountPoint; });
}

// Reads the whole volume list anew on each call, so the answer reflects the present mounts. The
// text must match exactly: "/media/card/" does not find "/media/card".
std::optional<Volume> volumeAt(const QString& mountPoint) {
  for (const Volume& volume : VolumeSource::volumes()) {
    if (volume.mountPoint == mountPoint) return volume;
  }
  return std::nullopt;
}

}  // namespace

// Returns a copy made under the lock, so the caller can go on using it while another thread swaps
// the environment.
VolumeEnvironment VolumeSource::environment() {
  QMutexLocker locker(&environmentMutex());
  return currentEnvironment();
}

// The swap is seen by the whole process, not just this thread. Nested scopes must end in reverse
// order, because each restores the environment it found.
VolumeSource::ScopedEnvironment::ScopedEnvironment(const VolumeEnvironment& environment) {
  QMutexLocker locker(&environmentMutex());
  previous_ = currentEnvironment();
  currentEnvironment() = environment;
}

VolumeSource::ScopedEnvironment::~ScopedEnvironment() {
  QMutexLocker locker(&environmentMutex());
  currentEnvironment() = previous_;
}

bool VolumeSource::blockDeviceIsRemovable(unsigned major, unsigned minor, const QString& source, const QString& sysRoot) {
  // By device number first; a FUSE file system (exFAT, NTFS) has an anonymous
  // number, so then by the device named as the source.
  QString device = QFileInfo(sysRoot + QStringLiteral("/dev/block/%1:%2").arg(major).arg(minor)).canonicalFilePath();
  // canonicalFilePath is empty when the path does not exist. With major 0 the number names no real
  // device, so the source decides even if a path was found.
  if ((device.isEmpty() || major == 0) && source.startsWith(QLatin1String("/dev/"))) {
    // Follows links such as /dev/mapper/card to the kernel's name, say dm-0, which is the one
    // listed under class/block. A source with no node in /dev keeps its own last part, so
    // "/dev/sdb1" still gives "sdb1".
    const QString resolved = QFileInfo(source).canonicalFilePath();
    const QString name = QFileInfo(resolved.isEmpty() ? source : resolved).fileName();
    device = QFileInfo(sysRoot + QStringLiteral("/class/block/") + name).canonicalFilePath();
  }
  if (device.isEmpty()) return false;
  return diskIsRemovable(diskDirectory(device), 0);
}

QList<Volume> VolumeSource::volumesFromMountTable(const QList<MountEntry>& entries, const QString& sysRoot) {
  // A later mount on the same point hides the earlier one.
  QList<Volume> volumes;
  // Maps a mount point to its index in volumes. The indexes hold because the loop only appends or
  // overwrites; sorting waits until it is done.
  QHash<QString, qsizetype> byMountPoint;
  for (const MountEntry& entry : entries) {
    if (!entry.source.startsWith(QLatin1String("/dev/")) || excludedTypes().contains(entry.fsType)) continue;
    // A bind mount of a folder or a file is not a volume of its own.
    if (entry.root != QLatin1String("/") && !subvolumeTypes().contains(entry.fsType)) continue;
    // driveObject stays empty here, which later tells unmount and setLabel that the disk service
    // did not supply this volume.
    Volume volume;
    volume.mountPoint = entry.mountPoint;
    volume.device = entry.source;
    volume.removable = blockDeviceIsRemovable(entry.major, entry.minor, entry.source, sysRoot);
    const auto known = byMountPoint.constFind(entry.mountPoint);
    if (known != byMountPoint.cend()) {
      // Overwrites in place: with sda1 and then sdb1 mounted on /mnt, the list keeps one entry,
      // for sdb1.
      volumes[known.value()] = volume;
    } else {
      byMountPoint.insert(entry.mountPoint, volumes.size());
      volumes.append(volume);
    }
  }
  sortByMountPoint(volumes);
  return volumes;
}

QList<Volume> VolumeSource::volumes() {
  const VolumeEnvironment environment = VolumeSource::environment();
  if (const std::optional<UDisks2Client> client = diskService(environment)) {
    // An empty list from the service is final and is returned as such; only a missing answer leads
    // on to the mount table.
    if (const std::optional<QList<UDisksVolume>> mounted = client->mountedVolumes()) {
      QList<Volume> volumes;
      for (const UDisksVolume& found : *mounted) {
        Volume volume;
        volume.mountPoint = found.mountPoint;
        volume.removable = found.removable;
        // Holds a D-Bus object path on this route, not a /dev path, because unmount and setLabel
        // hand it back to the service.
        volume.device = found.blockObject;
        volume.driveObject = found.driveObject;
        volume.label = found.label;
        volume.ejectable = found.ejectable;
        volumes.append(volume);
      }
      sortByMountPoint(volumes);
      return volumes;
    }
  }
  return volumesFromMountTable(MountTable::read(environment.mountInfoPath), environment.sysRoot);
}

QStringList VolumeSource::removableVolumes() {
  QStringList points;
  for (const Volume& volume : volumes()) {
    if (volume.removable) points.append(volume.mountPoint);
  }
  return points;
}

QStringList VolumeSource::localVolumes() {
  QStringList points;
  for (const Volume& volume : volumes()) points.append(volume.mountPoint);
  return points;
}

bool VolumeSource::unmount(const QString& mountPoint, bool eject) {
  const std::optional<Volume> volume = volumeAt(mountPoint);
  if (!volume) {
    Diagnostics::log(QStringLiteral("no volume is mounted at %1").arg(mountPoint));
    return false;
  }
  // The service writes "/" for a volume without a drive, so such a volume still takes this branch.
  if (!volume->driveObject.isEmpty()) {
    const std::optional<UDisks2Client> client = diskService(environment());
    if (!client || !client->unmount(volume->device)) return false;
    // The eject result is dropped on purpose of the return value, which reports the unmount alone.
    // "/" names no drive and cannot be ejected.
    if (eject && volume->ejectable && volume->driveObject != QLatin1String("/")) client->eject(volume->driveObject);
    return true;
  }
  // Without the disk service the system tool does it (an fstab "user" entry or root).
  const CommandResult result = CommandRunner::run(QStringLiteral("umount"), {QStringLiteral("--"), mountPoint});
  if (!result.succeeded()) {
    Diagnostics::log(QStringLiteral("umount %1 failed: %2").arg(mountPoint, QString::fromLocal8Bit(result.standardError).trimmed()));
    return false;
  }
  return true;
}

// Needs a volume that came from the service, since its device text is used as the block object. An
// unknown mount point gives the same message and false.
bool VolumeSource::setLabel(const QString& mountPoint, const QString& label) {
  const std::optional<Volume> volume = volumeAt(mountPoint);
  if (!volume || volume->driveObject.isEmpty()) {
    Diagnostics::log(QStringLiteral("cannot rename the volume at %1: no disk service").arg(mountPoint));
    return false;
  }
  const std::optional<UDisks2Client> client = diskService(environment());
  return client && client->setLabel(volume->device, label);
}

// Writes the byte as a backslash and three octal digits: "/media/My Card" becomes
// "/media/My\040Card". The backslash itself must be escaped too, or a folder really named "a\040b"
// would read back as "a b".
QByteArray VolumeSource::escapeMountField(const QString& path) {
  QByteArray out;
  for (const char c : QFile::encodeName(path)) {
    switch (c) {
      case ' ': out += "\\040"; break;
      case '\t': out += "\\011"; break;
      case '\n': out += "\\012"; break;
      case '\\': out += "\\134"; break;
      default: out += c;
    }
  }
  return out;
}

VolumeEnvironment VolumeSource::writeFakeEnvironment(const QString& folder, const QStringList& removable,
                                                     const QStringList& fixed) {
  VolumeEnvironment environment;
  environment.mountInfoPath = folder + QStringLiteral("/mountinfo");
  environment.sysRoot = folder + QStringLiteral("/sys");
  // Without this, volumes() could ask the machine's real disk service and never open the fake
  // table.
  environment.diskService = VolumeEnvironment::DiskService::None;

  // The root entry has no counterpart in the fake /sys, so it is listed as a fixed volume in
  // addition to the given paths.
  QByteArray table = "1 0 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n";
  QDir().mkpath(environment.sysRoot + QStringLiteral("/dev/block"));
  // Index 0 gives sdb with partition number 8:17, index 1 gives sdc with 8:33, following the
  // kernel's 16 minors per disk. Indexes 0 to 24 stay within the letters b to z.
  auto addDisk = [&](const QString& mountPoint, int index, bool isRemovable) {
    // A disk sdX with one partition sdX1, laid out as the kernel does.
    const QString disk = QStringLiteral("sd%1").arg(QChar(u'b' + index));
    const QString diskPath = environment.sysRoot + QStringLiteral("/devices/fake/block/") + disk;
    const QString partition = diskPath + QLatin1Char('/') + disk + QLatin1Char('1');
    QDir().mkpath(partition);
    QFile removableFile(diskPath + QStringLiteral("/removable"));
    if (removableFile.open(QIODevice::WriteOnly)) removableFile.write(isRemovable ? "1\n" : "0\n");
    QFile partitionFile(partition + QStringLiteral("/partition"));
    if (partitionFile.open(QIODevice::WriteOnly)) partitionFile.write("1\n");
    const int minor = 16 * (index + 1) + 1;
    // The target is relative to the link's own folder: two steps up from sys/dev/block is sys.
    // Both %1 take the disk name and %2 the partition number, giving sdb/sdb1.
    QFile::link(QStringLiteral("../../devices/fake/block/%1/%1%2").arg(disk).arg(1),
                environment.sysRoot + QStringLiteral("/dev/block/8:%1").arg(minor));
    table += QByteArray::number(100 + index) + " 1 8:" + QByteArray::number(minor) + " / " + escapeMountField(mountPoint) +
             " rw,nosuid,nodev - vfat /dev/" + disk.toLatin1() + "1 rw\n";
  };
  // One counter runs through both lists, so a removable and a fixed path never share a disk name
  // or device number.
  int index = 0;
  for (const QString& path : removable) addDisk(path, index++, true);
  for (const QString& path : fixed) addDisk(path, index++, false);

  QFile file(environment.mountInfoPath);
  // The text may still be buffered here; file is closed when the function returns, before the
  // caller can read the table.
  if (file.open(QIODevice::WriteOnly)) file.write(table);
  return environment;
}
