#pragma once

// The card check of one imported path: every card found at or below it by
// its own index (P2 clip files, MEDIAPRO.XML, AVCHD playlists) is checked
// against what is on it, and every clip file (MXF, MP4, MOV, MTS) against
// its own header. Reads folder listings, index files and clip headers only.
//
// Cards are found by their index files among the walked files, so a card
// counts only when its index lies inside the path checked; a file given
// alone is checked against its own header.

#include <QList>
#include <QString>
#include <QStringList>

#include "formats/CardCheckReport.h"

class CardCheck {
 public:
  // The reports of the cards at or below path, then one of the clip files
  // outside any card (family "Clip files") when there are such files.
  // workers as for ParallelFor (0: on the calling thread; at most 4 are used).
  static QList<CardCheckReport> checkPath(const QString& path, bool recursive = true, int workers = 0);
  // The same over a walk already made (absolute paths below path).
  static QList<CardCheckReport> checkFiles(const QString& path, const QStringList& files, int workers = 0);
};
