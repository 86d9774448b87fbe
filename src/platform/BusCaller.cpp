#include "platform/BusCaller.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

#include <unistd.h>

#include "base/Diagnostics.h"

bool BusCaller::admitSameUser(const QDBusMessage& message, const QString& method, const QString& refusal) {
  QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
  const QDBusReply<uint> uid = bus != nullptr ? bus->serviceUid(message.service()) : QDBusReply<uint>();
  if (uid.isValid() && uid.value() == ::getuid()) return true;
  Diagnostics::log(QStringLiteral("refused %1 from %2: not this user").arg(method, message.service()));
  message.setDelayedReply(true);
  QDBusConnection::sessionBus().send(message.createErrorReply(QDBusError::AccessDenied, refusal));
  return false;
}

bool BusCaller::admitOnly(const QDBusMessage& message, const QString& allowedSender, const QString& method,
                          const QString& refusal) {
  if (!allowedSender.isEmpty() && message.service() == allowedSender) return true;
  Diagnostics::log(QStringLiteral("refused %1 from %2: not the controller %3").arg(method, message.service(), allowedSender));
  message.setDelayedReply(true);
  QDBusConnection::sessionBus().send(message.createErrorReply(QDBusError::AccessDenied, refusal));
  return false;
}

bool BusCaller::ownerIsSameUser(const QString& name) {
  QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
  const QDBusReply<uint> uid = bus != nullptr ? bus->serviceUid(name) : QDBusReply<uint>();
  return uid.isValid() && uid.value() == ::getuid();
}
