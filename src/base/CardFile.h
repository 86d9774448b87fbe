#pragma once

#include <QString>

// The one way a file from a card is opened for reading. A card is outside
// input: a name ending ".MXF" may be a FIFO (whose open waits for a writer),
// a link to a device (/dev/urandom reads for ever) or a file on a kernel file
// system (/proc/kmsg reports a regular file whose reads block). The open never
// waits (O_NONBLOCK), and only a regular file on an ordinary file system is
// answered; everything else is refused before a byte is read.
class CardFile {
 public:
  // A descriptor for reading (close-on-exec, non-blocking open, blocking
  // reads), or -1 with errno set (EINVAL for a file that is not a clip file).
  static int open(const QString& path);
  // Whether open() would answer a descriptor.
  static bool isReadable(const QString& path);
  // A readable file as above, or a folder on an ordinary file system (some
  // families keep a clip in a folder): what recognisers may look at.
  static bool mayHoldClip(const QString& path);
  // Whether the path lies on /proc, /sys or another kernel file system, by
  // the file system's type rather than by its name (links lead anywhere).
  static bool isOnSpecialFileSystem(const QString& path);
  static bool isSpecialFileSystemType(long type);
};
