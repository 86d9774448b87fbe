#pragma once

#include <QStringList>

#include <array>
#include <memory>
#include <optional>

#include "colour/CaptureEncoding.h"
#include "colour/ViewLut.h"

// The display transform of a capture encoding, built with OpenColorIO from
// its built-in transforms: the camera's curve and gamut into ACES2065-1,
// then one output transform for every clip (ACES 1.0 SDR video to CIE XYZ,
// then Rec.1886 / Rec.709), so that 18 % grey of every curve lands on the
// same display value. The curves 2.1 lacks come from PublishedCurves.
//
// Input is the decoded picture: RGB in [0, 1] with video range already
// expanded (10-bit code 64 is 0, 940 is 1). Camera log curves are defined on
// the recorded code value over 0..1023, so that expansion is undone first.
class ViewTransform {
 public:
  static constexpr int kLutSize = 65;

  // None when the encoding needs no transform or the library refuses it
  // (logged once per call).
  static std::optional<ViewTransform> forEncoding(const CaptureEncoding& encoding);
  // The baked table of an encoding, made once per (curve, gamut) for the
  // process and shared; null when no transform applies.
  static std::shared_ptr<const ViewLut> lutFor(const CaptureEncoding& encoding);

  // The decoded value of a 10-bit video-range code value.
  static float signalOfCode(int code10);

  const CaptureEncoding& encoding() const { return encoding_; }
  // The OpenColorIO built-in transform styles used, input side first.
  QStringList builtinStyles() const;

  // Through OpenColorIO's CPU processors: ACES2065-1 scene light, and the
  // Rec.1886 / Rec.709 display value in [0, 1].
  std::array<float, 3> sceneLinear(const std::array<float, 3>& rgb) const;
  std::array<float, 3> display(const std::array<float, 3>& rgb) const;
  ViewLut bake(int size = kLutSize) const;

 private:
  struct Processors;
  ViewTransform(CaptureEncoding encoding, std::shared_ptr<const Processors> processors);

  CaptureEncoding encoding_;
  std::shared_ptr<const Processors> d_;
};
