#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

class QTMovie;

// The picture and sound of a clip as an editor's media page lists them: the
// picture's codec and stored frame size, and the sound channels of the clip
// file together with those of its separate sound files (a P2 clip keeps one
// channel a file under CONTENTS/AUDIO).
struct ClipStreams {
  QString videoCodec;  // libavcodec's name ("h264", "mpeg2video"); "" without a picture
  QSize frameSize;     // stored width and height, before any pixel aspect; empty when unknown
  int audioChannels = 0;
  int sampleRate = 0;  // of the first sound stream found; 0 when unknown

  // Reads the headers only (the clip's movie is already open; each sound
  // file is opened once). A sound file that cannot be opened adds nothing.
  static ClipStreams read(const QTMovie& movie, const QStringList& soundFiles);

  QString resolutionText() const;  // "1920x1080"; "" when unknown
  QString audioText() const;       // "4 ch, 48 kHz", "2 ch"; "none" without sound
};
