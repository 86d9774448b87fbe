#include <unistd.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QMutex>
#include <QMutexLocker>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

#include "base/Diagnostics.h"
#include "platform/UDisks2Client.h"
#include "platform/VolumeSource.h"

using InterfaceMap = QMap<QString, QVariantMap>;
using ManagedObjects = QMap<QDBusObjectPath, InterfaceMap>;

namespace {

const QString kRoot = QStringLiteral("/org/freedesktop/UDisks2");
const QString kBlocks = QStringLiteral("/org/freedesktop/UDisks2/block_devices/");
const QString kDrives = QStringLiteral("/org/freedesktop/UDisks2/drives/");

// What the fake service was asked to do, across threads.
struct CallLog {
  QMutex mutex;
  QStringList calls;
  void add(const QString& call) {
    QMutexLocker locker(&mutex);
    calls.append(call);
  }
  QStringList all() {
    QMutexLocker locker(&mutex);
    return calls;
  }
};

}  // namespace

class FakeObjectManager : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.DBus.ObjectManager")
 public:
  ManagedObjects objects;
 public Q_SLOTS:
  ManagedObjects GetManagedObjects() { return objects; }
};

class FakeFilesystem : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.UDisks2.Filesystem")
 public:
  FakeFilesystem(QString name, CallLog* log, bool busy) : name_(std::move(name)), log_(log), busy_(busy) {}
 public Q_SLOTS:
  void Unmount(const QVariantMap&) {
    if (busy_) {
      sendErrorReply(QStringLiteral("org.freedesktop.UDisks2.Error.DeviceBusy"), QStringLiteral("target is busy"));
      return;
    }
    log_->add(QStringLiteral("Unmount ") + name_);
  }
  void SetLabel(const QString& label, const QVariantMap&) { log_->add(QStringLiteral("SetLabel %1 %2").arg(name_, label)); }

 private:
  QString name_;
  CallLog* log_;
  bool busy_;
};

class FakeDrive : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.UDisks2.Drive")
 public:
  FakeDrive(QString name, CallLog* log) : name_(std::move(name)), log_(log) {}
 public Q_SLOTS:
  void Eject(const QVariantMap&) { log_->add(QStringLiteral("Eject ") + name_); }

 private:
  QString name_;
  CallLog* log_;
};

namespace {

QVariant mountPoints(const QList<QByteArray>& points) {
  QList<QByteArray> terminated;
  for (const QByteArray& point : points) terminated.append(point + '\0');
  return QVariant::fromValue(terminated);
}

ManagedObjects layout() {
  ManagedObjects objects;
  auto block = [&](const char* name, const QVariantMap& blockProperties, std::optional<QList<QByteArray>> points) {
    InterfaceMap interfaces;
    interfaces[QStringLiteral("org.freedesktop.UDisks2.Block")] = blockProperties;
    if (points) interfaces[QStringLiteral("org.freedesktop.UDisks2.Filesystem")] = {{QStringLiteral("MountPoints"), mountPoints(*points)}};
    objects[QDBusObjectPath(kBlocks + QLatin1String(name))] = interfaces;
  };
  auto drive = [&](const char* name, bool removable, bool ejectable) {
    objects[QDBusObjectPath(kDrives + QLatin1String(name))] = {
        {QStringLiteral("org.freedesktop.UDisks2.Drive"),
         {{QStringLiteral("Removable"), removable}, {QStringLiteral("Ejectable"), ejectable}, {QStringLiteral("MediaRemovable"), removable}}}};
  };
  const auto path = [](const QString& text) { return QVariant::fromValue(QDBusObjectPath(text)); };
  block("sda2", {{QStringLiteral("Drive"), path(kDrives + QStringLiteral("Disk"))}, {QStringLiteral("HintSystem"), true}}, QList<QByteArray>{"/"});
  block("sdb1", {{QStringLiteral("Drive"), path(kDrives + QStringLiteral("Card"))}, {QStringLiteral("IdLabel"), QStringLiteral("CARD 01")}},
        QList<QByteArray>{"/media/u/CARD 01"});
  block("sdb2", {{QStringLiteral("Drive"), path(kDrives + QStringLiteral("Card"))}}, QList<QByteArray>{});  // not mounted
  block("sdc1", {{QStringLiteral("Drive"), path(kDrives + QStringLiteral("Stick"))}}, std::nullopt);        // encrypted
  block("dm_1", {{QStringLiteral("Drive"), path(QStringLiteral("/"))}, {QStringLiteral("CryptoBackingDevice"), path(kBlocks + QStringLiteral("sdc1"))}},
        QList<QByteArray>{"/media/u/SECRET"});
  drive("Disk", false, false);
  drive("Card", true, true);
  drive("Stick", true, false);
  return objects;
}

// Serves the fake on its own connection and thread, so that the client's
// blocking calls from the test thread travel over the bus as they would to
// the real service.
class FakeDiskService {
 public:
  explicit FakeDiskService(const QString& serviceName) : name_(serviceName) {
    thread_.start();
    QSemaphore ready;
    QMetaObject::invokeMethod(
        &anchor_, [this, &ready] {
          connection_ = std::make_unique<QDBusConnection>(
              QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-disk-service")));
          // Made here so that they live on this thread and answer while the test thread waits.
          manager_ = std::make_unique<FakeObjectManager>();
          manager_->objects = layout();
          const auto flags = QDBusConnection::ExportAllSlots;
          connection_->registerObject(kRoot, manager_.get(), flags);
          for (const char* name : {"sdb1", "dm_1"}) {
            filesystems_.push_back(std::make_unique<FakeFilesystem>(QLatin1String(name), &log, QByteArray(name) == "dm_1"));
            connection_->registerObject(kBlocks + QLatin1String(name), filesystems_.back().get(), flags);
          }
          drive_ = std::make_unique<FakeDrive>(QStringLiteral("Card"), &log);
          connection_->registerObject(kDrives + QStringLiteral("Card"), drive_.get(), flags);
          registered_ = connection_->registerService(name_);
          ready.release();
        },
        Qt::QueuedConnection);
    ready.acquire();
  }

  ~FakeDiskService() {
    QSemaphore done;
    QMetaObject::invokeMethod(
        &anchor_, [this, &done] {
          connection_->unregisterService(name_);
          filesystems_.clear();
          drive_.reset();
          manager_.reset();
          connection_.reset();
          QDBusConnection::disconnectFromBus(QStringLiteral("fake-disk-service"));
          done.release();
        },
        Qt::QueuedConnection);
    done.acquire();
    thread_.quit();
    thread_.wait();
  }

  bool registered() const { return registered_; }
  CallLog log;

 private:
  struct Anchor : QObject {
    explicit Anchor(QThread* thread) { moveToThread(thread); }
  };
  QString name_;
  QThread thread_;
  Anchor anchor_{&thread_};
  std::unique_ptr<QDBusConnection> connection_;
  std::unique_ptr<FakeObjectManager> manager_;
  std::vector<std::unique_ptr<FakeFilesystem>> filesystems_;
  std::unique_ptr<FakeDrive> drive_;
  bool registered_ = false;
};

}  // namespace

class DiskService : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no D-Bus session bus (run through scripts/run-tests)";
    qDBusRegisterMetaType<InterfaceMap>();
    qDBusRegisterMetaType<ManagedObjects>();
    qDBusRegisterMetaType<QList<QByteArray>>();
    serviceName_ = QStringLiteral("com.brenlow.FakeUDisks%1").arg(getpid());
    service_ = std::make_unique<FakeDiskService>(serviceName_);
    ASSERT_TRUE(service_->registered());
    environment_.diskService = VolumeEnvironment::DiskService::SessionBus;
    environment_.diskServiceName = serviceName_;
    // Should the client fall back, these make the difference visible.
    environment_.mountInfoPath = QStringLiteral("/nonexistent/mountinfo");
  }

  QString serviceName_;
  std::unique_ptr<FakeDiskService> service_;
  VolumeEnvironment environment_;
};

TEST_F(DiskService, MountedVolumesAndTheirDrives) {
  UDisks2Client client(QDBusConnection::sessionBus(), serviceName_);
  ASSERT_TRUE(client.available());
  const std::optional<QList<UDisksVolume>> volumes = client.mountedVolumes();
  ASSERT_TRUE(volumes.has_value());
  ASSERT_EQ(volumes->size(), 3);

  VolumeSource::ScopedEnvironment scope(environment_);
  EXPECT_EQ(VolumeSource::localVolumes(), (QStringList{QStringLiteral("/"), QStringLiteral("/media/u/CARD 01"), QStringLiteral("/media/u/SECRET")}));
  // The encrypted volume is removable because the drive beneath its cleartext device is.
  EXPECT_EQ(VolumeSource::removableVolumes(), (QStringList{QStringLiteral("/media/u/CARD 01"), QStringLiteral("/media/u/SECRET")}));
  for (const Volume& volume : VolumeSource::volumes()) {
    if (volume.mountPoint.endsWith(QLatin1String("CARD 01"))) {
      EXPECT_EQ(volume.label, QStringLiteral("CARD 01"));
      EXPECT_TRUE(volume.ejectable);
    }
  }
}

TEST_F(DiskService, UnmountEjectAndRelabelGoThroughTheService) {
  VolumeSource::ScopedEnvironment scope(environment_);
  EXPECT_TRUE(VolumeSource::unmount(QStringLiteral("/media/u/CARD 01"), true));
  EXPECT_TRUE(VolumeSource::setLabel(QStringLiteral("/media/u/CARD 01"), QStringLiteral("NEW NAME")));
  DiagnosticsCapture capture;
  EXPECT_FALSE(VolumeSource::unmount(QStringLiteral("/media/u/SECRET"), true));
  EXPECT_TRUE(capture.contains(QStringLiteral("target is busy")));
  EXPECT_FALSE(VolumeSource::unmount(QStringLiteral("/media/u/NOT MOUNTED"), true));
  EXPECT_EQ(service_->log.all(), (QStringList{QStringLiteral("Unmount sdb1"), QStringLiteral("Eject Card"),
                                              QStringLiteral("SetLabel sdb1 NEW NAME")}));
}

TEST_F(DiskService, AMissingServiceFallsBackToTheMountTable) {
  QTemporaryDir dir;
  const QString card = dir.path() + QStringLiteral("/CARD");
  VolumeEnvironment environment = VolumeSource::writeFakeEnvironment(dir.path(), {card});
  environment.diskService = VolumeEnvironment::DiskService::SessionBus;
  environment.diskServiceName = QStringLiteral("com.brenlow.NoSuchDiskService%1").arg(getpid());
  VolumeSource::ScopedEnvironment scope(environment);
  EXPECT_EQ(VolumeSource::removableVolumes(), QStringList{card});

  UDisks2Client missing(QDBusConnection::sessionBus(), environment.diskServiceName);
  EXPECT_FALSE(missing.available());
  DiagnosticsCapture capture;
  EXPECT_EQ(missing.mountedVolumes(), std::nullopt);
  EXPECT_TRUE(capture.contains(QStringLiteral("did not list its objects")));
}

#include "test_volumes_udisks.moc"
