#include "colour/CaptureEncoding.h"

#include <utility>

namespace {

// Lower case letters and digits only: "S-Log3.Cine", "s_log3_cine" and
// "slog3cine" are one key.
QString keyOf(const QString& text) {
  QString key;
  for (const QChar c : text)
    if (c.isLetterOrNumber()) key += c.toLower();
  return key;
}

using Curve = CaptureEncoding::Curve;
using Gamut = CaptureEncoding::Gamut;

// Curve texts of the cards (Sony CaptureGammaEquation, P2 CaptureGamma) and
// of libavutil's transfer names; the gamut a curve implies when none is given.
struct CurveSpelling {
  const char* key;
  Curve curve;
  Gamut impliedGamut;
};
constexpr CurveSpelling kCurves[] = {
    {"slog3", Curve::SLog3, Gamut::SGamut3},
    {"slog3cine", Curve::SLog3, Gamut::SGamut3Cine},  // Sony's cine mode records S-Gamut3.Cine
    {"vlog", Curve::VLog, Gamut::VGamut},
    {"clog2", Curve::CLog2, Gamut::CinemaGamut},
    {"canonlog2", Curve::CLog2, Gamut::CinemaGamut},
    {"clog3", Curve::CLog3, Gamut::CinemaGamut},
    {"canonlog3", Curve::CLog3, Gamut::CinemaGamut},
    {"logc", Curve::LogC3, Gamut::AlexaWideGamut},
    {"logc3", Curve::LogC3, Gamut::AlexaWideGamut},
    {"arrilogc3", Curve::LogC3, Gamut::AlexaWideGamut},
    {"log3g10", Curve::Log3G10, Gamut::REDWideGamut},
    {"redlog3g10", Curve::Log3G10, Gamut::REDWideGamut},
    {"hlg", Curve::HLG, Gamut::Rec2020},
    {"aribstdb67", Curve::HLG, Gamut::Rec2020},
    {"rec2100hlg", Curve::HLG, Gamut::Rec2020},
    {"bt2100hlg", Curve::HLG, Gamut::Rec2020},
    {"pq", Curve::PQ, Gamut::Rec2020},
    {"smpte2084", Curve::PQ, Gamut::Rec2020},
    {"st2084", Curve::PQ, Gamut::Rec2020},
    {"rec2100pq", Curve::PQ, Gamut::Rec2020},
    {"bt2100pq", Curve::PQ, Gamut::Rec2020},
};

constexpr std::pair<const char*, Gamut> kGamuts[] = {
    {"sgamut3", Gamut::SGamut3},
    {"sgamut3cine", Gamut::SGamut3Cine},
    {"vgamut", Gamut::VGamut},
    {"cinemagamut", Gamut::CinemaGamut},
    {"cgamut", Gamut::CinemaGamut},
    {"alexawidegamut", Gamut::AlexaWideGamut},
    {"awg", Gamut::AlexaWideGamut},
    {"awg3", Gamut::AlexaWideGamut},
    {"redwidegamut", Gamut::REDWideGamut},
    {"redwidegamutrgb", Gamut::REDWideGamut},
    {"rwg", Gamut::REDWideGamut},
    {"bt2020", Gamut::Rec2020},
    {"rec2020", Gamut::Rec2020},
    {"bt709", Gamut::Rec709},
    {"rec709", Gamut::Rec709},
};

}  // namespace

CaptureEncoding CaptureEncoding::fromTexts(const QString& gamma, const QString& gamut) {
  CaptureEncoding encoding;
  const QString curveKey = keyOf(gamma);
  Gamut implied = Gamut::Unknown;
  for (const CurveSpelling& spelling : kCurves) {
    if (curveKey == QLatin1String(spelling.key)) {
      encoding.curve = spelling.curve;
      implied = spelling.impliedGamut;
      break;
    }
  }
  const QString gamutKey = keyOf(gamut);
  for (const auto& [key, value] : kGamuts) {
    if (gamutKey == QLatin1String(key)) {
      encoding.gamut = value;
      break;
    }
  }
  if (encoding.gamut == Gamut::Unknown) encoding.gamut = implied;
  if (encoding.curve == Curve::None) encoding.gamut = Gamut::Unknown;
  return encoding;
}

QString CaptureEncoding::curveName(Curve curve) {
  switch (curve) {
    case Curve::None: return {};
    case Curve::SLog3: return QStringLiteral("S-Log3");
    case Curve::VLog: return QStringLiteral("V-Log");
    case Curve::CLog2: return QStringLiteral("C-Log2");
    case Curve::CLog3: return QStringLiteral("C-Log3");
    case Curve::LogC3: return QStringLiteral("LogC3");
    case Curve::Log3G10: return QStringLiteral("Log3G10");
    case Curve::HLG: return QStringLiteral("HLG");
    case Curve::PQ: return QStringLiteral("PQ");
  }
  return {};
}

QString CaptureEncoding::gamutName(Gamut gamut) {
  switch (gamut) {
    case Gamut::Unknown: return {};
    case Gamut::SGamut3: return QStringLiteral("S-Gamut3");
    case Gamut::SGamut3Cine: return QStringLiteral("S-Gamut3.Cine");
    case Gamut::VGamut: return QStringLiteral("V-Gamut");
    case Gamut::CinemaGamut: return QStringLiteral("Cinema Gamut");
    case Gamut::AlexaWideGamut: return QStringLiteral("ALEXA Wide Gamut");
    case Gamut::REDWideGamut: return QStringLiteral("REDWideGamutRGB");
    case Gamut::Rec2020: return QStringLiteral("Rec.2020");
    case Gamut::Rec709: return QStringLiteral("Rec.709");
  }
  return {};
}

QString CaptureEncoding::viewLabel() const {
  if (!needsTransform()) return {};
  return curveName(curve) + QStringLiteral(" \u2192 Rec.709");
}
