#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Small clips made at test time with the ffmpeg tool (never committed):
// testsrc2 pictures, a sine tone, optional start timecode, in any of the
// containers the probes read.
namespace testmedia {

struct Clip {
  QString extension = QStringLiteral("mov");  // picks the container recipe
  double seconds = 1.0;
  QString size = QStringLiteral("320x240");   // the DV recipe forces 720x576
  QString rate = QStringLiteral("25");
  bool video = true;
  bool audio = true;
  QString timecode;   // e.g. "01:00:00:00"; none when empty
  QStringList extra;  // further output options, placed before the output path
};

// The ffmpeg tool on PATH, or "" when it is missing.
QString ffmpegTool();
// The output options that make a small valid file of that kind.
QStringList containerOptions(const QString& extension);
// Makes folder/name.<extension>; answers the path, or "" after reporting a
// test failure with the tool's messages.
QString makeClip(const QString& folder, const QString& name, const Clip& clip = Clip());
// Makes a JPEG still the way a camera's .THM thumbnail is (one picture).
QString makeStill(const QString& path, const QString& size = QStringLiteral("160x120"));

// Bytes that are no file format at all, the same for a seed every run.
QByteArray randomBytes(int size, quint32 seed);

}  // namespace testmedia
