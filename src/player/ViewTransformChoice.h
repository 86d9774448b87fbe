#pragma once

#include <QString>

#include "colour/CaptureEncoding.h"

// Which table a player shows a clip through: the built-in view transform of
// its capture curve, baked once per (curve, gamut) into a .cube file in a
// private temporary folder, or the user's own .cube file where the settings
// name one for all curves or for this clip's. Both players read the same
// settings.
class ViewTransformChoice {
 public:
  static const QString kViewAsRec709Key;  // bool, on unless set off
  static const QString kUserLutKey;       // path of the user's .cube file; "" none
  static const QString kUserLutCurveKey;  // curve name it replaces ("S-Log3"); "" every curve

  QString cubePath;  // "" when the clip is shown unchanged
  QString label;     // "S-Log3 → Rec.709", "S-Log3 → my.cube"; "" unchanged
  bool isActive() const { return !cubePath.isEmpty(); }

  // The table for an encoding: inactive for an encoding without a
  // transform, and when its table cannot be written (logged). A user file
  // that cannot be read gives way to the built-in table (logged).
  static ViewTransformChoice forEncoding(const CaptureEncoding& encoding);
  static bool viewAsRec709();
  static void setViewAsRec709(bool on);
  // The built-in table's file, written once per (curve, gamut) for the
  // process; "" when it cannot be had.
  static QString builtinCubePath(const CaptureEncoding& encoding);
};
