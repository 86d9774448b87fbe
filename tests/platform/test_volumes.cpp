#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "platform/MountTable.h"
#include "platform/VolumeSource.h"
#include "support/TestSupport.h"

using testsupport::TempDir;

namespace {

// Lines as the kernel writes them (the first is proc(5)'s own example);
// paths with a space, a tab and a backslash carry octal escapes.
const QByteArray kMountInfo =
    "36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw,errors=continue\n"
    "22 28 0:21 / /sys rw,nosuid,nodev,noexec,relatime shared:7 - sysfs sysfs rw\n"
    "28 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw,errors=remount-ro\n"
    "95 28 8:17 / /media/alice/CARD\\04001 rw,nosuid,nodev,relatime shared:52 - vfat /dev/sdb1 rw,uid=1000,fmask=0022\n"
    "96 28 179:1 / /media/alice/SD\\011TAB rw,nosuid shared:53 - exfat /dev/mmcblk0p1 rw\n"
    "97 28 0:45 / /media/alice/BACK\\134SLASH rw,nosuid - fuseblk /dev/sdc1 rw,user_id=0,group_id=0\n"
    "98 28 7:3 / /snap/core/123 ro,nodev,relatime shared:60 - squashfs /dev/loop3 ro\n"
    "99 28 8:2 /var/lib/docker/containers/x/hosts /etc/hosts rw,relatime - ext4 /dev/sda2 rw\n"
    "100 28 0:50 / /net rw,relatime - nfs4 server:/export rw,vers=4.2\n"
    "101 28 8:3 /@home /home rw,relatime shared:30 - btrfs /dev/sda3 rw,subvol=/@home\n"
    "102 28 254:1 / /media/alice/SECRET rw,relatime - ext4 /dev/mapper/luks-1234 rw\n"
    "103 28 0:60 / /tmp rw,nosuid,nodev shared:5 - tmpfs tmpfs rw\n"
    "not a mount line\n"
    "104 28 8:18 / /media/alice/CARD\\04001 rw,relatime - vfat /dev/sdb2 rw\n";

void writeText(const QString& path, const QByteArray& text) {
  QDir().mkpath(path.left(path.lastIndexOf(QLatin1Char('/'))));
  ASSERT_TRUE(testsupport::writeFile(path, text));
}

void link(const QString& target, const QString& path) {
  QDir().mkpath(path.left(path.lastIndexOf(QLatin1Char('/'))));
  ASSERT_TRUE(QFile::link(target, path)) << qPrintable(path);
}

// A /sys look-alike: sdb a USB card reader, mmcblk0 an SD card (removable 0,
// type SD), sdc a USB disk reached only by name (FUSE), sda the fixed disk,
// dm-1 an unlocked encrypted volume on the removable sdd.
void writeSys(const QString& sys) {
  const QString usb = sys + QStringLiteral("/devices/pci0000:00/usb1/block");
  writeText(usb + QStringLiteral("/sdb/removable"), "1\n");
  writeText(usb + QStringLiteral("/sdb/sdb1/partition"), "1\n");
  writeText(usb + QStringLiteral("/sdb/sdb2/partition"), "2\n");
  link(usb + QStringLiteral("/sdb/sdb1"), sys + QStringLiteral("/dev/block/8:17"));
  link(usb + QStringLiteral("/sdb/sdb2"), sys + QStringLiteral("/dev/block/8:18"));
  const QString mmc = sys + QStringLiteral("/devices/platform/mmc0/block/mmcblk0");
  writeText(mmc + QStringLiteral("/removable"), "0\n");
  writeText(mmc + QStringLiteral("/device/type"), "SD\n");
  writeText(mmc + QStringLiteral("/mmcblk0p1/partition"), "1\n");
  link(mmc + QStringLiteral("/mmcblk0p1"), sys + QStringLiteral("/dev/block/179:1"));
  writeText(usb + QStringLiteral("/sdc/removable"), "1\n");
  writeText(usb + QStringLiteral("/sdc/sdc1/partition"), "1\n");
  link(usb + QStringLiteral("/sdc/sdc1"), sys + QStringLiteral("/class/block/sdc1"));
  const QString sata = sys + QStringLiteral("/devices/pci0000:00/ata1/block/sda");
  writeText(sata + QStringLiteral("/removable"), "0\n");
  for (const char* part : {"sda2", "sda3"}) writeText(sata + QLatin1Char('/') + QLatin1String(part) + QStringLiteral("/partition"), "1\n");
  link(sata + QStringLiteral("/sda2"), sys + QStringLiteral("/dev/block/8:2"));
  link(sata + QStringLiteral("/sda3"), sys + QStringLiteral("/dev/block/8:3"));
  writeText(usb + QStringLiteral("/sdd/removable"), "1\n");
  writeText(usb + QStringLiteral("/sdd/sdd1/partition"), "1\n");
  const QString dm = sys + QStringLiteral("/devices/virtual/block/dm-1");
  QDir().mkpath(dm + QStringLiteral("/slaves"));
  link(usb + QStringLiteral("/sdd/sdd1"), dm + QStringLiteral("/slaves/sdd1"));
  writeText(dm + QStringLiteral("/removable"), "0\n");
  link(dm, sys + QStringLiteral("/dev/block/254:1"));
}

}  // namespace

TEST(MountTable, ParsesKernelLinesWithEscapes) {
  const QList<MountEntry> entries = MountTable::parse(kMountInfo);
  ASSERT_EQ(entries.size(), 13);  // the malformed line is skipped
  const MountEntry& example = entries[0];
  EXPECT_EQ(example.mountId, 36);
  EXPECT_EQ(example.parentId, 35);
  EXPECT_EQ(example.major, 98u);
  EXPECT_EQ(example.minor, 0u);
  EXPECT_EQ(example.root, QStringLiteral("/mnt1"));
  EXPECT_EQ(example.mountPoint, QStringLiteral("/mnt2"));
  EXPECT_EQ(example.options, QStringLiteral("rw,noatime"));
  EXPECT_EQ(example.fsType, QStringLiteral("ext3"));
  EXPECT_EQ(example.source, QStringLiteral("/dev/root"));
  EXPECT_EQ(example.superOptions, QStringLiteral("rw,errors=continue"));
  EXPECT_EQ(entries[3].mountPoint, QStringLiteral("/media/alice/CARD 01"));
  EXPECT_EQ(entries[4].mountPoint, QStringLiteral("/media/alice/SD\tTAB"));
  EXPECT_EQ(entries[5].mountPoint, QStringLiteral("/media/alice/BACK\\SLASH"));

  EXPECT_EQ(MountTable::unescape("a\\040b\\012c\\134d"), QByteArray("a b\nc\\d"));
  EXPECT_EQ(MountTable::unescape("trailing\\04"), QByteArray("trailing\\04"));
  EXPECT_EQ(MountTable::unescape("not\\999octal"), QByteArray("not\\999octal"));
  EXPECT_EQ(VolumeSource::escapeMountField(QStringLiteral("a b\tc\nd\\e")), QByteArray("a\\040b\\011c\\012d\\134e"));
}

TEST(MountTable, ReadsThisProcesssOwnTable) {
  const QList<MountEntry> entries = MountTable::read();
  ASSERT_FALSE(entries.isEmpty());
  bool root = false;
  for (const MountEntry& entry : entries) root = root || entry.mountPoint == QLatin1String("/");
  EXPECT_TRUE(root);
  EXPECT_TRUE(MountTable::read(QStringLiteral("/nonexistent/mountinfo")).isEmpty());
}

TEST(VolumeFallback, RemovableAndLocalVolumesFromMountTableAndSys) {
  TempDir dir;
  const QString sys = dir.file(QStringLiteral("sys"));
  writeSys(sys);
  const QList<Volume> volumes = VolumeSource::volumesFromMountTable(MountTable::parse(kMountInfo), sys);
  QStringList local;
  QStringList removable;
  for (const Volume& volume : volumes) {
    local.append(volume.mountPoint);
    if (volume.removable) removable.append(volume.mountPoint);
  }
  // Pseudo, network, snap and bind mounts (proc(5)'s /mnt2 too) are no volumes; the later mount on
  // CARD 01 hides the earlier; btrfs subvolumes are volumes; sorted as texts.
  EXPECT_EQ(local, (QStringList{QStringLiteral("/"), QStringLiteral("/home"), QStringLiteral("/media/alice/BACK\\SLASH"),
                                QStringLiteral("/media/alice/CARD 01"), QStringLiteral("/media/alice/SD\tTAB"),
                                QStringLiteral("/media/alice/SECRET")}));
  EXPECT_EQ(removable, (QStringList{QStringLiteral("/media/alice/BACK\\SLASH"), QStringLiteral("/media/alice/CARD 01"),
                                    QStringLiteral("/media/alice/SD\tTAB"), QStringLiteral("/media/alice/SECRET")}));
  const auto card = std::find_if(volumes.begin(), volumes.end(), [](const Volume& v) { return v.mountPoint.endsWith(QLatin1String("CARD 01")); });
  ASSERT_NE(card, volumes.end());
  EXPECT_EQ(card->device, QStringLiteral("/dev/sdb2"));
}

TEST(VolumeFallback, FakeEnvironmentMakesAFolderACard) {
  TempDir dir;
  const QString card = dir.file(QStringLiteral("CARD 01"));
  const QString disk = dir.file(QStringLiteral("DISK"));
  const VolumeEnvironment environment = VolumeSource::writeFakeEnvironment(dir.path(), {card}, {disk});
  {
    VolumeSource::ScopedEnvironment scope(environment);
    EXPECT_EQ(VolumeSource::removableVolumes(), QStringList{card});
    EXPECT_EQ(VolumeSource::localVolumes(), (QStringList{QStringLiteral("/"), card, disk}));
  }
  EXPECT_FALSE(VolumeSource::removableVolumes().contains(card));
}

TEST(VolumeFallback, UnmountOfSomethingNotMountedFails) {
  TempDir dir;
  VolumeSource::ScopedEnvironment scope(VolumeSource::writeFakeEnvironment(dir.path(), {}));
  EXPECT_FALSE(VolumeSource::unmount(dir.file(QStringLiteral("nothing")), true));
  EXPECT_FALSE(VolumeSource::setLabel(QStringLiteral("/"), QStringLiteral("NEW")));
}
