#pragma once

#include <QString>

#include "library/MovieGroup.h"

// What an import tells the views and the user. Every call comes from an
// import thread; the implementation brings it to the main thread as it
// needs (queued, or waiting where the import must see the result).
class ImportListener {
 public:
  virtual ~ImportListener() = default;

  // A delayed import starts and shows its progress (queued).
  virtual void importWillBegin(const QString& path) = 0;
  // An import with progress ended (queued).
  virtual void importDidEnd() = 0;
  // A new group joined the library; returns once it is listed (and shown
  // when nothing is on show yet).
  virtual void groupWasAdded(const MovieGroupPtr& group) = 0;
  // A group's clips changed; returns once it is shown again if it is the
  // group on show.
  virtual void groupClipsChanged(const MovieGroupPtr& group) = 0;
  // The group list's texts changed (queued).
  virtual void groupListChanged() = 0;
  // A message for the user (queued; the import does not wait for it).
  virtual void alert(const QString& title, const QString& message) = 0;
};
