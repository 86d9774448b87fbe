#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>

// The process-wide notification centre: a notification is a name text and an
// object value. Observers run in their context object's thread, so a post
// from a worker reaches a window on the main thread.
class NotificationCenter : public QObject {
  Q_OBJECT

 public:
  using Observer = std::function<void(const QVariant& object)>;

  static NotificationCenter& defaultCenter();

  void postNotificationName(const QString& name, const QVariant& object = {});
  // Calls `observer` for every notification named `name` until `context` is
  // destroyed or removeObserver is given the returned connection.
  QMetaObject::Connection addObserver(QObject* context, const QString& name, Observer observer);
  static void removeObserver(const QMetaObject::Connection& connection);

 Q_SIGNALS:
  void notificationPosted(const QString& name, const QVariant& object);
};
