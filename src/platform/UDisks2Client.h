#pragma once

#include <QDBusConnection>
#include <QList>
#include <QString>

#include <optional>

// The disk service's view of one mounted file system.
struct UDisksVolume {
  QString mountPoint;
  QString blockObject;  // object path of the block device holding the file system
  QString driveObject;  // object path of its drive ("/" when none)
  QString label;        // the file system's label
  bool removable = false;
  bool ejectable = false;
};

// A small client of the UDisks2 disk service: its ObjectManager for the
// mounted file systems and their drives, and the Filesystem and Drive calls
// for unmounting, ejecting and relabelling. The bus and the service name are
// passed in so that tests can serve a fake on a private bus.
class UDisks2Client {
 public:
  static constexpr const char* kServiceName = "org.freedesktop.UDisks2";
  static constexpr int kQueryTimeoutMs = 5000;
  static constexpr int kActionTimeoutMs = 120000;

  UDisks2Client(const QDBusConnection& bus, const QString& service);

  // Whether the service runs on the bus.
  bool available() const;
  // Every mounted file system, or none when the service cannot be asked.
  std::optional<QList<UDisksVolume>> mountedVolumes() const;

  bool unmount(const QString& blockObject) const;
  bool eject(const QString& driveObject) const;
  bool setLabel(const QString& blockObject, const QString& label) const;

 private:
  bool callAction(const QString& object, const QString& interface, const QString& method,
                  const QVariantList& arguments) const;

  QDBusConnection bus_;
  QString service_;
};
