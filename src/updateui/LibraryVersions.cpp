/*
 * Asks each loaded library for its own version through a call or global, not a header macro, and
 * formats the answers as text. None of the methods keeps state.
 */
#include "updateui/LibraryVersions.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}
#include <libxml/parser.h>
#include <libxml/xmlversion.h>
#include <mpv/client.h>

#include <QtGlobal>

namespace {
// Unpacks FFmpeg's packed form, major, minor and micro from the top bits down: 3873636 is 59 *
// 65536 + 27 * 256 + 100 and gives "59.27.100".
QString dotted(unsigned version) {
  return QStringLiteral("%1.%2.%3").arg(version >> 16).arg((version >> 8) & 0xff).arg(version & 0xff);
}
}  // namespace

QString LibraryVersions::qt() { return QString::fromLatin1(qVersion()); }

QString LibraryVersions::ffmpeg() {
  return QStringLiteral("%1 (libavformat %2, libavcodec %3)")
      .arg(QString::fromLatin1(av_version_info()), dotted(avformat_version()), dotted(avcodec_version()));
}

QString LibraryVersions::libmpv() {
  const unsigned long version = mpv_client_api_version();
  // The client API packs only two parts, major above the low 16 bits, so dotted() does not fit
  // here.
  return QStringLiteral("client API %1.%2").arg(version >> 16).arg(version & 0xffff);
}

QString LibraryVersions::libxml2() {
  // xmlParserVersion is the running library's "20914" form.
  const int number = QString::fromLatin1(xmlParserVersion).left(5).toInt();
  // 20914 splits into 20914 / 10000 = 2, 209 % 100 = 9 and 20914 % 100 = 14.
  return QStringLiteral("%1.%2.%3").arg(number / 10000).arg((number / 100) % 100).arg(number % 100);
}

QStringList LibraryVersions::describe() {
  return {QStringLiteral("Qt ") + qt(), QStringLiteral("FFmpeg ") + ffmpeg(), QStringLiteral("libmpv ") + libmpv(),
          QStringLiteral("libxml2 ") + libxml2()};
}
