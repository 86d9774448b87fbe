#pragma once

// Shared by the harnesses: the input as text, and a scratch card below
// $TMPDIR on which the file-reading parsers read an input written as one of
// its files.

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>

#include "base/Diagnostics.h"
#include "formats/HDUtilities.h"
#include "formats/VolumeUtilities.h"

namespace fuzzsupport {

inline QByteArray bytes(const uint8_t* data, size_t size) {
  return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

inline QString text(const uint8_t* data, size_t size) { return QString::fromUtf8(bytes(data, size)); }

// Logs go to syslog as in the application; standard error stays quiet.
inline void quiet() {
  static const bool once = [] {
    Diagnostics::setStandardErrorEnabled(false);
    return true;
  }();
  (void)once;
}

// A folder of this process for the scratch card.
inline QString scratch() {
  static const QString path = [] {
    const QString root = QDir::tempPath() + QStringLiteral("/fenlo-fuzz-%1").arg(QCoreApplication::applicationPid());
    QDir().mkpath(root);
    return root;
  }();
  return path;
}

inline bool put(const QString& path, const QByteArray& content) {
  QDir().mkpath(path.left(path.lastIndexOf(QLatin1Char('/'))));
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// Asks the family's readers everything they read about a clip.
inline void askFamily(int volumeType, const QString& media) {
  const std::unique_ptr<VolumeUtilities> family = HDUtilities::utilityForType(volumeType);
  (void)family->startTimecodeForVideoFile(media);
  (void)family->endTimecodeForVideoFile(media);
  (void)family->framerateForVideoFile(media, FramerateTypeVideo);
  (void)family->framerateForVideoFile(media, FramerateTypeTimecode);
  (void)family->videoFileIsDropFrame(media);
  (void)family->uniqueIdentifierForVideoFile(media);
  (void)family->xmlDictionaryForFilePath(media);
  (void)family->audioFilesForMoviePath(media);
  (void)family->spanPartnerIdentifierForPath(media);
}

// Writes the input as the sidecar of a clip of the family (relative paths
// below the scratch card; the clip file itself holds nothing) and asks the
// family's readers everything they read from a sidecar.
inline void readSidecar(int volumeType, const char* clip, const char* sidecar, const uint8_t* data, size_t size) {
  quiet();
  const QString card = scratch() + QStringLiteral("/card");
  const QString media = card + QLatin1Char('/') + QLatin1String(clip);
  if (!QFile::exists(media)) put(media, QByteArray());
  if (!put(card + QLatin1Char('/') + QLatin1String(sidecar), bytes(data, size))) return;
  askFamily(volumeType, media);
}

// Writes the input as the clip file itself and asks the family the same.
inline void readClip(int volumeType, const char* clip, const uint8_t* data, size_t size) {
  quiet();
  const QString media = scratch() + QStringLiteral("/clipcard/") + QLatin1String(clip);
  if (!put(media, bytes(data, size))) return;
  askFamily(volumeType, media);
}

}  // namespace fuzzsupport
