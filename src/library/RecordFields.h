#pragma once

#include <QMutexLocker>

// Accessors of a record field that is read and written whole under the
// record's own `mutex_`.
#define FENLO_LOCKED_ACCESSORS(Class, Type, getter, setter, member) \
  Type Class::getter() const {                                      \
    QMutexLocker locker(&mutex_);                                   \
    return member;                                                  \
  }                                                                 \
  void Class::setter(const Type& value) {                           \
    QMutexLocker locker(&mutex_);                                   \
    member = value;                                                 \
  }
