#pragma once

// What the check of one card (or of a folder of loose clip files) found.

#include <QList>
#include <QString>

#include "formats/CardFinding.h"

struct CardCheckReport {
  QString root;    // the card's root folder, or the folder checked
  QString family;  // "Panasonic P2", "Sony XDCAM EX", ...; "Clip files" without an index
  QString index;   // what the files were checked against ("CONTENTS/CLIP/*.XML", ...)
  int clips = 0;   // clips the index names (clip files checked without an index)
  QList<CardFinding> findings;

  bool isWhole() const { return findings.isEmpty(); }
  // "14 clips, all present", "1 problem", "2 problems".
  QString summary() const;

  // The summary over several reports of one group (its cards and loose files).
  static QString summary(const QList<CardCheckReport>& reports);
  static int problemCount(const QList<CardCheckReport>& reports);
  // For a copy's summary: "The card itself is not whole: its own index names
  // 2 clips that are not on it." (a copy can be safe while the card is not);
  // empty when every report is whole.
  static QString notWholeLine(const QList<CardCheckReport>& reports);
};
