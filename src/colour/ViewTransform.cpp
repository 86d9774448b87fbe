#include "colour/ViewTransform.h"

#include <OpenColorIO/OpenColorIO.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "base/Diagnostics.h"
#include "colour/PublishedCurves.h"

namespace OCIO = OCIO_NAMESPACE;

using Curve = CaptureEncoding::Curve;
using Gamut = CaptureEncoding::Gamut;

namespace {

// OpenColorIO 2.1's camera built-ins, each a curve with its own gamut into
// ACES2065-1.
struct CameraBuiltin {
  Curve curve;
  Gamut gamut;
  const char* style;
};
constexpr CameraBuiltin kCameraBuiltins[] = {
    {Curve::SLog3, Gamut::SGamut3, "SONY_SLOG3-SGAMUT3_to_ACES2065-1"},
    {Curve::SLog3, Gamut::SGamut3Cine, "SONY_SLOG3-SGAMUT3.CINE_to_ACES2065-1"},
    {Curve::VLog, Gamut::VGamut, "PANASONIC_VLOG-VGAMUT_to_ACES2065-1"},
    {Curve::CLog2, Gamut::CinemaGamut, "CANON_CLOG2-CGAMUT_to_ACES2065-1"},
    {Curve::CLog3, Gamut::CinemaGamut, "CANON_CLOG3-CGAMUT_to_ACES2065-1"},
    {Curve::LogC3, Gamut::AlexaWideGamut, "ARRI_ALEXA-LOGC-EI800-AWG_to_ACES2065-1"},
    {Curve::Log3G10, Gamut::REDWideGamut, "RED_LOG3G10-RWG_to_ACES2065-1"},
};

// The one output side of every view.
constexpr const char* kAcesOutput = "ACES-OUTPUT - ACES2065-1_to_CIE-XYZ-D65 - SDR-VIDEO_1.0";
constexpr const char* kDisplay = "DISPLAY - CIE-XYZ-D65_to_REC.1886-REC.709";
constexpr const char* kAp0ToXyz = "UTILITY - ACES-AP0_to_CIE-XYZ-D65_BFD";
constexpr const char* kPqToLinear = "CURVE - ST-2084_to_LINEAR";  // cd/m² / 100

constexpr int kCurveTableLength = 4096;

OCIO::BuiltinTransformRcPtr builtin(const char* style, OCIO::TransformDirection direction = OCIO::TRANSFORM_DIR_FORWARD) {
  OCIO::BuiltinTransformRcPtr transform = OCIO::BuiltinTransform::Create();
  transform->setStyle(style);
  transform->setDirection(direction);
  return transform;
}

OCIO::MatrixTransformRcPtr matrix3(const std::array<double, 9>& m) {
  const double m44[16] = {m[0], m[1], m[2], 0, m[3], m[4], m[5], 0, m[6], m[7], m[8], 0, 0, 0, 0, 1};
  OCIO::MatrixTransformRcPtr transform = OCIO::MatrixTransform::Create();
  transform->setMatrix(m44);
  return transform;
}

OCIO::MatrixTransformRcPtr scaleAndOffset(double scale, double offset) {
  const double m44[16] = {scale, 0, 0, 0, 0, scale, 0, 0, 0, 0, scale, 0, 0, 0, 0, 1};
  const double offset4[4] = {offset, offset, offset, 0};
  OCIO::MatrixTransformRcPtr transform = OCIO::MatrixTransform::Create();
  transform->setMatrix(m44);
  transform->setOffset(offset4);
  return transform;
}

// HLG signal to scene light relative to reference white, sampled from the
// published formula (the library has no HLG inverse OETF).
OCIO::Lut1DTransformRcPtr hlgCurve() {
  OCIO::Lut1DTransformRcPtr table = OCIO::Lut1DTransform::Create(kCurveTableLength, false);
  for (unsigned long i = 0; i < kCurveTableLength; ++i) {
    const float value = float(PublishedCurves::hlgSceneRelativeToReferenceWhite(double(i) / (kCurveTableLength - 1)));
    table->setValue(i, value, value, value);
  }
  return table;
}

}  // namespace

struct ViewTransform::Processors {
  OCIO::ConstCPUProcessorRcPtr toScene;
  OCIO::ConstCPUProcessorRcPtr toDisplay;
  QStringList styles;
};

ViewTransform::ViewTransform(CaptureEncoding encoding, std::shared_ptr<const Processors> processors)
    : encoding_(encoding), d_(std::move(processors)) {}

float ViewTransform::signalOfCode(int code10) { return float(code10 - 64) / 876.0f; }

std::optional<ViewTransform> ViewTransform::forEncoding(const CaptureEncoding& encoding) {
  if (!encoding.needsTransform()) return std::nullopt;
  auto processors = std::make_shared<Processors>();
  try {
    OCIO::GroupTransformRcPtr scene = OCIO::GroupTransform::Create();
    if (encoding.curve == Curve::HLG || encoding.curve == Curve::PQ) {
      if (encoding.curve == Curve::HLG) {
        scene->appendTransform(hlgCurve());
      } else {
        scene->appendTransform(builtin(kPqToLinear));
        processors->styles << QString::fromLatin1(kPqToLinear);
        // Display light relative to reference white, then back through the
        // system gamma to scene light.
        scene->appendTransform(scaleAndOffset(100.0 / PublishedCurves::kReferenceWhiteNits, 0.0));
        OCIO::ExponentTransformRcPtr gamma = OCIO::ExponentTransform::Create();
        const double exponent[4] = {PublishedCurves::kSystemGamma, PublishedCurves::kSystemGamma,
                                    PublishedCurves::kSystemGamma, 1.0};
        gamma->setValue(exponent);
        gamma->setDirection(OCIO::TRANSFORM_DIR_INVERSE);
        scene->appendTransform(gamma);
      }
      scene->appendTransform(matrix3(encoding.gamut == Gamut::Rec709 ? PublishedCurves::kRec709ToXyz
                                                                     : PublishedCurves::kRec2020ToXyz));
      scene->appendTransform(builtin(kAp0ToXyz, OCIO::TRANSFORM_DIR_INVERSE));
      processors->styles << QString::fromLatin1(kAp0ToXyz) + QStringLiteral(" (inverse)");
    } else {
      const CameraBuiltin* camera = nullptr;
      for (const CameraBuiltin& row : kCameraBuiltins) {
        if (row.curve != encoding.curve) continue;
        // The curve's own gamut when the card names one the library does
        // not pair with it.
        if (camera == nullptr || row.gamut == encoding.gamut) camera = &row;
      }
      if (camera == nullptr) return std::nullopt;
      // Recorded code value over 0..1023 from the video-range decoded value.
      scene->appendTransform(scaleAndOffset(876.0 / 1023.0, 64.0 / 1023.0));
      scene->appendTransform(builtin(camera->style));
      processors->styles << QString::fromLatin1(camera->style);
    }
    OCIO::GroupTransformRcPtr output = OCIO::GroupTransform::Create();
    output->appendTransform(builtin(kAcesOutput));
    output->appendTransform(builtin(kDisplay));
    processors->styles << QString::fromLatin1(kAcesOutput) << QString::fromLatin1(kDisplay);

    const OCIO::ConstConfigRcPtr config = OCIO::Config::CreateRaw();
    processors->toScene = config->getProcessor(scene)->getDefaultCPUProcessor();
    OCIO::GroupTransformRcPtr whole = OCIO::GroupTransform::Create();
    whole->appendTransform(scene);
    whole->appendTransform(output);
    processors->toDisplay = config->getProcessor(whole)->getDefaultCPUProcessor();
  } catch (const OCIO::Exception& e) {
    Diagnostics::log(QStringLiteral("No view transform for %1: %2").arg(encoding.viewLabel(), QString::fromUtf8(e.what())));
    return std::nullopt;
  }
  return ViewTransform(encoding, std::move(processors));
}

QStringList ViewTransform::builtinStyles() const { return d_->styles; }

std::array<float, 3> ViewTransform::sceneLinear(const std::array<float, 3>& rgb) const {
  std::array<float, 3> out = rgb;
  d_->toScene->applyRGB(out.data());
  return out;
}

std::array<float, 3> ViewTransform::display(const std::array<float, 3>& rgb) const {
  std::array<float, 3> out = rgb;
  d_->toDisplay->applyRGB(out.data());
  return out;
}

ViewLut ViewTransform::bake(int size) const {
  size = std::max(size, 2);
  const size_t count = size_t(size) * size * size;
  std::vector<float> entries(count * 3);
  size_t i = 0;
  for (int b = 0; b < size; ++b)
    for (int g = 0; g < size; ++g)
      for (int r = 0; r < size; ++r) {
        entries[i++] = float(r) / float(size - 1);
        entries[i++] = float(g) / float(size - 1);
        entries[i++] = float(b) / float(size - 1);
      }
  OCIO::PackedImageDesc image(entries.data(), long(count), 1, 3);
  d_->toDisplay->apply(image);
  for (float& value : entries) value = std::clamp(value, 0.0f, 1.0f);
  return ViewLut(size, std::move(entries));
}

std::shared_ptr<const ViewLut> ViewTransform::lutFor(const CaptureEncoding& encoding) {
  if (!encoding.needsTransform()) return nullptr;
  static std::mutex lock;
  static std::map<CaptureEncoding, std::shared_ptr<const ViewLut>> baked;
  // Baking takes a few tens of milliseconds; posters on several threads
  // wait for the first rather than bake the same table twice.
  const std::lock_guard<std::mutex> guard(lock);
  const auto found = baked.find(encoding);
  if (found != baked.end()) return found->second;
  std::shared_ptr<const ViewLut> lut;
  if (const std::optional<ViewTransform> transform = forEncoding(encoding))
    lut = std::make_shared<const ViewLut>(transform->bake());
  baked.emplace(encoding, lut);
  return lut;
}
