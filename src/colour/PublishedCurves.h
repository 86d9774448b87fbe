#pragma once

#include <array>

// The colour maths OpenColorIO 2.1's built-in transforms do not carry,
// written once from the published standards; everything else comes from the
// library itself (ViewTransform).
//
// - ITU-R BT.2100 HLG: 2.1 has only the display-side encoding
//   ("DISPLAY - CIE-XYZ-D65_to_REC.2100-HLG-1000nit"), not the inverse OETF
//   that turns a recorded signal back into scene light.
// - ITU-R BT.2408 reference levels: HLG and PQ reference (diffuse) white sits
//   at 75 % HLG signal and at 203 cd/m²; 18 % grey lands near 0.18 of it once
//   PQ's display light is taken back through the HLG system gamma of 1.2.
// - ITU-R BT.2020 and BT.709 primaries (D65) to CIE XYZ: 2.1 has no built-in
//   from those primaries to ACES, only the ACES side.
class PublishedCurves {
 public:
  // BT.2100 Table 5 HLG inverse OETF: signal E' in [0, 1] to normalised scene
  // light E in [0, 1] (E' = 0.5 is E = 1/12).
  static double hlgInverseOetf(double signal);
  // Scene light relative to reference white: 1.0 at 75 % signal.
  static double hlgSceneRelativeToReferenceWhite(double signal);

  static constexpr double kHlgReferenceWhiteSignal = 0.75;
  static constexpr double kReferenceWhiteNits = 203.0;
  // BT.2100's HLG system gamma at the 1000 cd/m² nominal display.
  static constexpr double kSystemGamma = 1.2;

  // Row-major RGB to XYZ matrices, D65 white.
  static const std::array<double, 9> kRec2020ToXyz;
  static const std::array<double, 9> kRec709ToXyz;
};
