#pragma once

// One timecode that a clip's card or file carries, as that source says it:
// a sidecar's LTC value, the MXF timecode component, a QuickTime timecode
// track, a container's timecode, the SMPTE 12M timecode in the first
// picture's SEI, or the file date a family builds its start from.

#include <QList>
#include <QString>
#include <QStringList>

struct TimecodeSource {
  enum class Kind { Sidecar, MXFComponent, TimecodeTrack, ContainerTag, PictureSEI, FileDate };
  // Starts are compared with each other; an out point only with its rate.
  enum class Role { Start, Out };

  Kind kind = Kind::Sidecar;
  Role role = Role::Start;
  QString detail;    // what inside the source: "LTC start", "tmcd track 2", "StartTimecode"
  QString origin;    // the file it was read from
  QString timecode;  // as the source writes it (its own separator)
  int rateBase = 0;  // frames counted per timecode second; 0 when the source gives none
  bool dropFrame = false;
  // False when the source has no drop flag of its own (a file date, a
  // clip information file's bare BCD digits): it is then never compared.
  bool dropFrameKnown = true;
  // Filled by the gathering: why this source disagrees with the others or
  // with the stream; empty when it agrees.
  QStringList disagreements;

  // "sidecar", "mxf", "tmcd", "container", "sei", "fileDate".
  static QString kindName(Kind kind);
  // "Sidecar", "MXF timecode component", ... for the windows.
  static QString kindTitle(Kind kind);
  static QString roleName(Role role);  // "start", "out"

  // The timecode base a rate text names ("29.97p" gives 30, "59.94i" 30, "23.98" 24); 0 for none.
  static int rateBaseFromText(const QString& text);

  // The same hours, minutes, seconds and frames, whatever the separators;
  // false when either text is not a timecode.
  bool sameLabelAs(const TimecodeSource& other) const;
};

// Every timecode source of one clip, with the stream's rate they are held
// against.
struct TimecodeSourceReading {
  QString path;
  double streamRate = 0;  // frames per second of the picture; 0 unknown
  QList<TimecodeSource> sources;

  // The stream's timecode base: 24 for 23.976, 30 for 29.97, 60 for 59.94; 0 unknown.
  int nominalRateBase() const;
  bool disagree() const;
  // One line per disagreement, "kind (detail): reason", for tooltips.
  QStringList disagreementLines() const;
};
