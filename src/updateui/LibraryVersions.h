#pragma once

#include <QString>
#include <QStringList>

// The versions of the libraries the program runs on, as linked at run time.
class LibraryVersions {
 public:
  static QString qt();        // "6.4.2"
  static QString ffmpeg();    // "5.1.6 (libavformat 59.27.100, libavcodec 59.37.100)"
  static QString libmpv();    // "client API 2.1"
  static QString libxml2();   // "2.9.14"
  // "Qt 6.4.2", "FFmpeg ...", "libmpv ...", "libxml2 ...".
  static QStringList describe();
};
