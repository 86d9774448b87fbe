#pragma once

#include <QString>

// A clip's capture curve and primaries as the view transform knows them,
// read from the texts cards and streams use ("s-log3-cine", "V-Log",
// "arib-std-b67"; "s-gamut3-cine", "V-Gamut", "bt2020").
struct CaptureEncoding {
  enum class Curve { None, SLog3, VLog, CLog2, CLog3, LogC3, Log3G10, HLG, PQ };
  enum class Gamut { Unknown, SGamut3, SGamut3Cine, VGamut, CinemaGamut, AlexaWideGamut, REDWideGamut, Rec2020, Rec709 };

  Curve curve = Curve::None;
  Gamut gamut = Gamut::Unknown;

  // Spelling-tolerant: case, blanks, dashes, dots and underscores are
  // ignored. A curve text nobody knows (and Rec.709-style display gammas)
  // gives Curve::None; a gamut nobody knows gives the curve's own camera
  // gamut ("s-log3-cine" alone is S-Gamut3.Cine).
  static CaptureEncoding fromTexts(const QString& gamma, const QString& gamut);

  // True when pictures of this encoding are shown through a view transform.
  bool needsTransform() const { return curve != Curve::None; }
  static QString curveName(Curve curve);  // "S-Log3", "HLG", "" for None
  static QString gamutName(Gamut gamut);  // "S-Gamut3.Cine", "Rec.2020", "" for Unknown
  // "S-Log3 → Rec.709"; "" when no transform applies.
  QString viewLabel() const;

  friend bool operator==(const CaptureEncoding&, const CaptureEncoding&) = default;
  friend bool operator<(const CaptureEncoding& a, const CaptureEncoding& b) {
    return a.curve != b.curve ? a.curve < b.curve : a.gamut < b.gamut;
  }
};
