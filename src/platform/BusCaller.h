#pragma once

#include <QString>

class QDBusMessage;

// Who is calling over the session bus. A bus that admits other peers
// (anonymous or TCP set-ups) must not let them drive this user's programs.
class BusCaller {
 public:
  // True when the sender of `message` runs as this user. Otherwise the call
  // is answered with AccessDenied and `refusal`, and a line naming `method`
  // and the sender is logged.
  static bool admitSameUser(const QDBusMessage& message, const QString& method, const QString& refusal);
  // True when `message` comes from the connection `allowedSender` (a unique
  // bus name). Otherwise answered with AccessDenied and logged the same way.
  static bool admitOnly(const QDBusMessage& message, const QString& allowedSender, const QString& method,
                        const QString& refusal);
  // True when the current owner of the session bus name `name` runs as this
  // user, so that what is sent to it stays with this user.
  static bool ownerIsSameUser(const QString& name);
};
