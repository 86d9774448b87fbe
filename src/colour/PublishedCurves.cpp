#include "colour/PublishedCurves.h"

#include <algorithm>
#include <cmath>

namespace {
// BT.2100 HLG constants a, b = 1 - 4a, c = 0.5 - a ln(4a).
constexpr double kA = 0.17883277;
constexpr double kB = 0.28466892;
constexpr double kC = 0.55991073;
}  // namespace

double PublishedCurves::hlgInverseOetf(double signal) {
  const double e = std::clamp(signal, 0.0, 1.0);
  if (e <= 0.5) return e * e / 3.0;
  return (std::exp((e - kC) / kA) + kB) / 12.0;
}

double PublishedCurves::hlgSceneRelativeToReferenceWhite(double signal) {
  return hlgInverseOetf(signal) / hlgInverseOetf(kHlgReferenceWhiteSignal);
}

// BT.2020 Table 4 and BT.709 Part 1 item 1.3 primaries with the D65 white,
// as normalised primary matrices (SMPTE RP 177).
const std::array<double, 9> PublishedCurves::kRec2020ToXyz = {
    0.6369580483, 0.1446169036, 0.1688809752,  //
    0.2627002120, 0.6779980715, 0.0593017165,  //
    0.0000000000, 0.0280726930, 1.0609850577};
const std::array<double, 9> PublishedCurves::kRec709ToXyz = {
    0.4123907993, 0.3575843394, 0.1804807884,  //
    0.2126390059, 0.7151686788, 0.0721923154,  //
    0.0193308187, 0.1191947798, 0.9505321522};
