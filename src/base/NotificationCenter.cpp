#include "base/NotificationCenter.h"

NotificationCenter& NotificationCenter::defaultCenter() {
  static NotificationCenter center;
  return center;
}

void NotificationCenter::postNotificationName(const QString& name, const QVariant& object) {
  Q_EMIT notificationPosted(name, object);
}

QMetaObject::Connection NotificationCenter::addObserver(QObject* context, const QString& name, Observer observer) {
  return connect(this, &NotificationCenter::notificationPosted, context,
                 [name, observer = std::move(observer)](const QString& posted, const QVariant& object) {
                   if (posted == name) observer(object);
                 });
}

void NotificationCenter::removeObserver(const QMetaObject::Connection& connection) { disconnect(connection); }
