#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <random>

#include "colour/CaptureEncoding.h"
#include "colour/PublishedCurves.h"
#include "colour/ViewTransform.h"

namespace {

using Curve = CaptureEncoding::Curve;
using Gamut = CaptureEncoding::Gamut;

double relative(double value, double expected) { return std::abs(value - expected) / std::abs(expected); }

std::array<float, 3> grey(float v) { return {v, v, v}; }

// 10-bit video-range code values and the scene light the makers publish for
// them (ACES2065-1 of a neutral is the same number on every channel):
// Sony S-Log3 18 % grey at 420 and 90 % white at 598; Panasonic V-Log 18 %
// grey at 433; Canon Log 3 (v1.2) and Canon Log 2 18 % grey at normalised
// code 0.3434 and 0.3982; ARRI LogC3 EI800 18 % grey at 0.391; RED Log3G10
// 18 % grey at 1/3; BT.2408 HLG reference white at 75 % signal (1.0 of
// reference white here) and 18 % grey at 38 %; BT.2408 PQ reference white
// 203 cd/m² (signal 0.5806) and grey 26 cd/m² (signal 0.3807).
struct KnownValue {
  const char* name;
  const char* gamma;
  const char* gamut;
  double code;  // 10-bit code value, video range
  double sceneLinear;
  bool isGrey;
};
const KnownValue kKnownValues[] = {
    {"S-Log3 grey", "s-log3-cine", "s-gamut3-cine", 420, 0.18, true},
    {"S-Log3 white", "s-log3-cine", "s-gamut3-cine", 598, 0.90, false},
    {"S-Log3 S-Gamut3 grey", "s-log3", "s-gamut3", 420, 0.18, true},
    {"V-Log grey", "V-Log", "V-Gamut", 433, 0.18, true},
    {"C-Log3 grey", "clog3", "", 0.3434 * 1023, 0.18, true},
    {"C-Log2 grey", "clog2", "", 0.39825 * 1023, 0.18, true},
    {"LogC3 grey", "logc3", "", 0.3910 * 1023, 0.18, true},
    {"Log3G10 grey", "log3g10", "", 1023.0 / 3.0, 0.18, true},
    {"HLG reference white", "arib-std-b67", "bt2020", 64 + 876 * 0.75, 1.0, false},
    {"HLG grey", "arib-std-b67", "bt2020", 64 + 876 * 0.38, 0.18, true},
    {"PQ reference white", "smpte2084", "bt2020", 64 + 876 * 0.58069, 1.0, false},
    {"PQ grey", "smpte2084", "bt2020", 64 + 876 * 0.38073, 0.18, true},
};

float signalOf(double code) { return float((code - 64.0) / 876.0); }

}  // namespace

TEST(ViewTransform, KnownCodeValuesReachPublishedSceneLightAndTheBakedTableMatchesTheLibrary) {
  std::optional<float> greyDisplay;
  for (const KnownValue& known : kKnownValues) {
    SCOPED_TRACE(known.name);
    const CaptureEncoding encoding =
        CaptureEncoding::fromTexts(QString::fromLatin1(known.gamma), QString::fromLatin1(known.gamut));
    const std::optional<ViewTransform> transform = ViewTransform::forEncoding(encoding);
    ASSERT_TRUE(transform.has_value());
    const std::array<float, 3> input = grey(signalOf(known.code));
    const std::array<float, 3> scene = transform->sceneLinear(input);
    for (float channel : scene) EXPECT_LT(relative(channel, known.sceneLinear), 0.01) << channel;

    const std::array<float, 3> exact = transform->display(input);
    const std::shared_ptr<const ViewLut> lut = ViewTransform::lutFor(encoding);
    ASSERT_TRUE(lut);
    const std::array<float, 3> baked = lut->apply(input);
    for (int c = 0; c < 3; ++c) EXPECT_LT(relative(baked[c], exact[c]), 0.005) << baked[c] << " vs " << exact[c];

    // One output transform for every curve: grey is grey everywhere.
    if (known.isGrey) {
      if (!greyDisplay) greyDisplay = exact[1];
      EXPECT_LT(relative(exact[1], *greyDisplay), 0.01) << exact[1] << " vs " << *greyDisplay;
    }
  }
  ASSERT_TRUE(greyDisplay);
  // ACES 1.0 SDR video on Rec.1886 puts scene grey a little under 0.4.
  EXPECT_NEAR(*greyDisplay, 0.39, 0.01);
}

TEST(ViewTransform, BakedTableFollowsTheLibraryAcrossTheCube) {
  // Colours near the neutral axis, where pictures live: a seeded spread of
  // ±0.04 around greys from shadows to highlights. The output transform
  // clips hard where a channel leaves the display gamut (low red in cyans),
  // an edge no table follows exactly, so the bound is on nearly all values
  // and on the mean rather than on every one.
  for (const char* gamma : {"s-log3-cine", "V-Log", "clog3", "logc3", "arib-std-b67", "smpte2084"}) {
    SCOPED_TRACE(gamma);
    const CaptureEncoding encoding = CaptureEncoding::fromTexts(QString::fromLatin1(gamma), QString());
    const std::optional<ViewTransform> transform = ViewTransform::forEncoding(encoding);
    ASSERT_TRUE(transform);
    const std::shared_ptr<const ViewLut> lut = ViewTransform::lutFor(encoding);
    ASSERT_TRUE(lut);
    std::mt19937 random(29);
    std::uniform_real_distribution<float> level(0.15f, 0.75f);
    std::uniform_real_distribution<float> spread(-0.04f, 0.04f);
    int values = 0;
    int far = 0;
    double sum = 0;
    for (int i = 0; i < 4000; ++i) {
      const float y = level(random);
      const std::array<float, 3> sample{y + spread(random), y + spread(random), y + spread(random)};
      const std::array<float, 3> exact = transform->display(sample);
      const std::array<float, 3> baked = lut->apply(sample);
      for (int c = 0; c < 3; ++c) {
        const double error = std::abs(double(std::clamp(exact[c], 0.0f, 1.0f)) - baked[c]);
        sum += error;
        ++values;
        if (error > 0.005) ++far;
      }
    }
    EXPECT_LT(sum / values, 0.001);
    EXPECT_LT(double(far) / values, 0.01) << far << " of " << values;
  }
}

TEST(ViewTransform, GapCurvesFollowTheirStandards) {
  // BT.2100: E' = 0.5 is E = 1/12; reference white (75 %) is E = 0.2650.
  EXPECT_NEAR(PublishedCurves::hlgInverseOetf(0.5), 1.0 / 12.0, 1e-9);
  EXPECT_LT(relative(PublishedCurves::hlgInverseOetf(0.75), 0.2650), 0.01);
  EXPECT_NEAR(PublishedCurves::hlgInverseOetf(1.0), 1.0, 1e-6);
  // The two segments meet.
  EXPECT_NEAR(PublishedCurves::hlgInverseOetf(0.5 - 1e-9), PublishedCurves::hlgInverseOetf(0.5 + 1e-9), 1e-7);
  // Each primaries matrix takes white (1, 1, 1) to D65 with Y = 1.
  for (const auto* m : {&PublishedCurves::kRec2020ToXyz, &PublishedCurves::kRec709ToXyz}) {
    // D65 at x 0.3127, y 0.3290.
    EXPECT_NEAR((*m)[0] + (*m)[1] + (*m)[2], 0.95046, 1e-4);
    EXPECT_NEAR((*m)[3] + (*m)[4] + (*m)[5], 1.0, 1e-6);
    EXPECT_NEAR((*m)[6] + (*m)[7] + (*m)[8], 1.08906, 1e-4);
  }
}

TEST(ViewTransform, UsesTheLibrarysBuiltInsForEachCurve) {
  struct Case {
    const char* gamma;
    const char* gamut;
    const char* firstStyle;
  };
  const Case cases[] = {
      {"s-log3-cine", "s-gamut3-cine", "SONY_SLOG3-SGAMUT3.CINE_to_ACES2065-1"},
      {"s-log3", "s-gamut3", "SONY_SLOG3-SGAMUT3_to_ACES2065-1"},
      {"V-Log", "V-Gamut", "PANASONIC_VLOG-VGAMUT_to_ACES2065-1"},
      {"Canon Log 3", "Cinema Gamut", "CANON_CLOG3-CGAMUT_to_ACES2065-1"},
      {"C-Log2", "", "CANON_CLOG2-CGAMUT_to_ACES2065-1"},
      {"LogC", "", "ARRI_ALEXA-LOGC-EI800-AWG_to_ACES2065-1"},
      {"Log3G10", "", "RED_LOG3G10-RWG_to_ACES2065-1"},
      {"smpte2084", "bt2020", "CURVE - ST-2084_to_LINEAR"},
      {"arib-std-b67", "bt2020", "UTILITY - ACES-AP0_to_CIE-XYZ-D65_BFD (inverse)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gamma);
    const std::optional<ViewTransform> transform =
        ViewTransform::forEncoding(CaptureEncoding::fromTexts(QString::fromLatin1(c.gamma), QString::fromLatin1(c.gamut)));
    ASSERT_TRUE(transform);
    const QStringList styles = transform->builtinStyles();
    ASSERT_GE(styles.size(), 3);
    EXPECT_EQ(styles.first(), QString::fromLatin1(c.firstStyle));
    EXPECT_EQ(styles.last(), QStringLiteral("DISPLAY - CIE-XYZ-D65_to_REC.1886-REC.709"));
  }
}

TEST(CaptureEncoding, ReadsTheTextsOfCardsAndStreams) {
  struct Case {
    const char* gamma;
    const char* gamut;
    Curve curve;
    Gamut expectedGamut;
  };
  const Case cases[] = {
      {"s-log3-cine", "s-gamut3-cine", Curve::SLog3, Gamut::SGamut3Cine},
      {"s-log3-cine", "", Curve::SLog3, Gamut::SGamut3Cine},
      {"S-Log3", "S-Gamut3", Curve::SLog3, Gamut::SGamut3},
      {"V-Log", "V-Gamut", Curve::VLog, Gamut::VGamut},
      {"V-Log", "", Curve::VLog, Gamut::VGamut},
      {"arib-std-b67", "bt2020", Curve::HLG, Gamut::Rec2020},
      {"rec2100-hlg", "", Curve::HLG, Gamut::Rec2020},
      {"smpte2084", "bt709", Curve::PQ, Gamut::Rec709},
      // Display gammas and texts nobody knows are shown unchanged.
      {"bt709", "bt709", Curve::None, Gamut::Unknown},
      {"rec709", "", Curve::None, Gamut::Unknown},
      {"s-log2", "s-gamut", Curve::None, Gamut::Unknown},
      {"", "s-gamut3", Curve::None, Gamut::Unknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gamma);
    const CaptureEncoding encoding =
        CaptureEncoding::fromTexts(QString::fromLatin1(c.gamma), QString::fromLatin1(c.gamut));
    EXPECT_EQ(encoding.curve, c.curve);
    EXPECT_EQ(encoding.gamut, c.expectedGamut);
    EXPECT_EQ(encoding.needsTransform(), c.curve != Curve::None);
    EXPECT_EQ(ViewTransform::lutFor(encoding) != nullptr, c.curve != Curve::None);
  }
  EXPECT_EQ(CaptureEncoding::fromTexts(QStringLiteral("s-log3-cine"), QString()).viewLabel(),
            QStringLiteral("S-Log3 \u2192 Rec.709"));
}

TEST(ViewLut, AppliesToImagesAndKeepsAlpha) {
  const CaptureEncoding encoding = CaptureEncoding::fromTexts(QStringLiteral("s-log3"), QStringLiteral("s-gamut3"));
  const std::shared_ptr<const ViewLut> lut = ViewTransform::lutFor(encoding);
  ASSERT_TRUE(lut);
  // Shared: the table is made once per encoding.
  EXPECT_EQ(lut.get(), ViewTransform::lutFor(encoding).get());
  EXPECT_EQ(lut->size(), ViewTransform::kLutSize);

  QImage image(4, 2, QImage::Format_ARGB32);
  image.fill(qRgba(104, 104, 104, 200));
  for (const QImage::Format format : {QImage::Format_ARGB32, QImage::Format_RGB888}) {
    const QImage source = image.convertToFormat(format);
    const QImage mapped = lut->applyTo(source);
    ASSERT_EQ(mapped.size(), source.size());
    const std::array<float, 3> expected = lut->apply(grey(104.0f / 255.0f));
    const QRgb pixel = mapped.pixel(3, 1);
    EXPECT_NEAR(qGreen(pixel), expected[1] * 255.0f, 0.51f);
    EXPECT_EQ(qRed(pixel), qBlue(pixel));
    EXPECT_EQ(qAlpha(pixel), source.hasAlphaChannel() ? 200 : 255);
  }
  EXPECT_TRUE(lut->applyTo(QImage()).isNull());
}
