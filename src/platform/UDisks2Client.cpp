/*
 * Asks the UDisks2 service over D-Bus for the mounted file systems and sends it unmount, eject and
 * relabel requests. mountedVolumes fetches the service's object tree in one call and joins each
 * mounted block object with its drive, which is a separate object in the same tree. The object
 * paths placed in each result are what unmount, setLabel and eject later take as arguments. Calls
 * block the asking thread up to a timeout; a call that gets no proper reply is logged and shows in
 * the return value.
 */
#include "platform/UDisks2Client.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QFile>
#include <QMap>
#include <QVariantMap>

#include "base/Diagnostics.h"

namespace {

using InterfaceMap = QMap<QString, QVariantMap>;
using ManagedObjects = QMap<QDBusObjectPath, InterfaceMap>;

const QString kRootPath = QStringLiteral("/org/freedesktop/UDisks2");
const QString kBlock = QStringLiteral("org.freedesktop.UDisks2.Block");
const QString kFilesystem = QStringLiteral("org.freedesktop.UDisks2.Filesystem");
const QString kDrive = QStringLiteral("org.freedesktop.UDisks2.Drive");

// The static's initialiser runs once per process, however many clients are constructed and from
// whichever threads.
void registerTypes() {
  static const bool registered = [] {
    qDBusRegisterMetaType<InterfaceMap>();
    qDBusRegisterMetaType<ManagedObjects>();
    return true;
  }();
  (void)registered;
}

// "ay" texts of the service end with a NUL byte.
QString byteText(QByteArray bytes) {
  while (bytes.endsWith('\0')) bytes.chop(1);
  return QFile::decodeName(bytes);
}

// An array of byte arrays can still be in its wire form, which has to be walked by hand, or
// already be a list. A missing property is an invalid variant: it takes the second branch and
// yields no points.
QStringList mountPoints(const QVariant& value) {
  QStringList points;
  if (value.canConvert<QDBusArgument>()) {
    const QDBusArgument argument = value.value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
      QByteArray bytes;
      argument >> bytes;
      points.append(byteText(bytes));
    }
    argument.endArray();
  } else {
    for (const QByteArray& bytes : value.value<QList<QByteArray>>()) points.append(byteText(bytes));
  }
  return points;
}

// An absent property gives an empty path, while the service writes "/" for "no object", so callers
// test for both.
QString objectPath(const QVariant& value) { return value.value<QDBusObjectPath>().path(); }

}  // namespace

UDisks2Client::UDisks2Client(const QDBusConnection& bus, const QString& service) : bus_(bus), service_(service) {
  registerTypes();
}

// Asks the bus whether the name has an owner now, which does not start the service. A failed query
// counts as false.
bool UDisks2Client::available() const {
  if (!bus_.isConnected()) return false;
  QDBusConnectionInterface* interface = bus_.interface();
  return interface != nullptr && interface->isServiceRegistered(service_).value();
}

// No value means the question failed; an empty list is a real answer. VolumeSource::volumes turns
// to the mount table only in the first case.
std::optional<QList<UDisksVolume>> UDisks2Client::mountedVolumes() const {
  if (!bus_.isConnected()) return std::nullopt;
  QDBusMessage call = QDBusMessage::createMethodCall(service_, kRootPath, QStringLiteral("org.freedesktop.DBus.ObjectManager"),
                                                     QStringLiteral("GetManagedObjects"));
  const QDBusMessage reply = bus_.call(call, QDBus::Block, kQueryTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    Diagnostics::log(QStringLiteral("disk service %1 did not list its objects: %2").arg(service_, reply.errorMessage()));
    return std::nullopt;
  }
  ManagedObjects objects;
  reply.arguments().first().value<QDBusArgument>() >> objects;

  QList<UDisksVolume> volumes;
  for (auto object = objects.cbegin(); object != objects.cend(); ++object) {
    const InterfaceMap& interfaces = object.value();
    if (!interfaces.contains(kFilesystem) || !interfaces.contains(kBlock)) continue;
    const QVariantMap& block = interfaces[kBlock];
    // An unlocked encrypted volume sits on a cleartext device; its drive is
    // that of the encrypted device underneath.
    QString driveObject = objectPath(block.value(QStringLiteral("Drive")));
    const QString backing = objectPath(block.value(QStringLiteral("CryptoBackingDevice")));
    // For example, a cleartext device with Drive "/" and a backing device sda1 takes the Drive of
    // sda1. One level is followed; a backing object that is not in the tree leaves the path as it
    // was.
    if ((driveObject.isEmpty() || driveObject == QLatin1String("/")) && !backing.isEmpty() && backing != QLatin1String("/")) {
      const auto backingObject = objects.constFind(QDBusObjectPath(backing));
      if (backingObject != objects.cend()) {
        driveObject = objectPath(backingObject.value().value(kBlock).value(QStringLiteral("Drive")));
      }
    }
    bool removable = false;
    bool ejectable = false;
    // An empty text is not a valid object path, so "/" stands in for it. When no drive object is
    // found, both flags stay false.
    const auto drive = objects.constFind(QDBusObjectPath(driveObject.isEmpty() ? QStringLiteral("/") : driveObject));
    if (drive != objects.cend() && drive.value().contains(kDrive)) {
      const QVariantMap& properties = drive.value()[kDrive];
      removable = properties.value(QStringLiteral("Removable")).toBool() ||
                  properties.value(QStringLiteral("MediaRemovable")).toBool();
      ejectable = properties.value(QStringLiteral("Ejectable")).toBool();
    }
    // A file system mounted at two places gives two volumes with the same block object; an
    // unmounted one gives none.
    for (const QString& point : mountPoints(interfaces[kFilesystem].value(QStringLiteral("MountPoints")))) {
      UDisksVolume volume;
      volume.mountPoint = point;
      volume.blockObject = object.key().path();
      volume.driveObject = driveObject.isEmpty() ? QStringLiteral("/") : driveObject;
      volume.label = block.value(QStringLiteral("IdLabel")).toString();
      volume.removable = removable;
      volume.ejectable = ejectable;
      volumes.append(volume);
    }
  }
  return volumes;
}

bool UDisks2Client::callAction(const QString& object, const QString& interface, const QString& method,
                               const QVariantList& arguments) const {
  if (!bus_.isConnected()) return false;
  QDBusMessage call = QDBusMessage::createMethodCall(service_, object, interface, method);
  call.setArguments(arguments);
  // Waits up to two minutes, since an unmount may first have to write cached data to a slow card.
  // A timeout also arrives as an error message and not as a reply.
  const QDBusMessage reply = bus_.call(call, QDBus::Block, kActionTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage) {
    Diagnostics::log(QStringLiteral("disk service: %1 of %2 failed: %3").arg(method, object, reply.errorMessage()));
    return false;
  }
  return true;
}

// The empty map is the options argument, so no forced unmount is requested and a busy file system
// makes the call fail.
bool UDisks2Client::unmount(const QString& blockObject) const {
  return callAction(blockObject, kFilesystem, QStringLiteral("Unmount"), {QVariantMap()});
}

// Takes the drive's path, not the block device's. The drive's file systems should be unmounted
// first, as VolumeSource::unmount does.
bool UDisks2Client::eject(const QString& driveObject) const {
  return callAction(driveObject, kDrive, QStringLiteral("Eject"), {QVariantMap()});
}

bool UDisks2Client::setLabel(const QString& blockObject, const QString& label) const {
  return callAction(blockObject, kFilesystem, QStringLiteral("SetLabel"), {label, QVariantMap()});
}
