#include "formats/CaptureColour.h"

#include <memory>

#include "platform/MovieMemo.h"
#include "platform/QTMovie.h"
#include "probe/MetadataDefinitions.h"

CaptureColour CaptureColour::ofStream(const QString& path) {
  CaptureColour colour;
  const std::shared_ptr<const QTMovie> movie = MovieMemo::open(path);
  if (!movie->isValid()) return colour;
  colour.streamGamma = movie->colorTransfer();
  colour.streamGamut = movie->colorPrimaries();
  colour.gamma = colour.streamGamma;
  colour.gamut = colour.streamGamut;
  return colour;
}

CaptureColour CaptureColour::withCard(const QString& cardGamma, const QString& cardGamut, const CaptureColour& stream) {
  CaptureColour colour = stream;
  const QString gamma = cardGamma.trimmed();
  const QString gamut = cardGamut.trimmed();
  if (!gamma.isEmpty()) colour.gamma = gamma;
  if (!gamut.isEmpty()) colour.gamut = gamut;
  colour.fromCard = !gamma.isEmpty() || !gamut.isEmpty();
  return colour;
}

namespace {
// Card and stream spell the same curve differently ("HLG" and "arib-std-b67"
// would both be HLG), but only an exact text match is taken as agreement
// here: the extra row costs nothing and shows what each said.
bool sameText(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }
}  // namespace

void CaptureColour::addTo(QVariantMap& metadata) const {
  if (!gamma.isEmpty()) metadata.insert(VolGamma, gamma);
  if (!gamut.isEmpty()) metadata.insert(VolGamut, gamut);
  if (!streamGamma.isEmpty() && !sameText(streamGamma, gamma)) metadata.insert(VolStreamGamma, streamGamma);
  if (!streamGamut.isEmpty() && !sameText(streamGamut, gamut)) metadata.insert(VolStreamGamut, streamGamut);
}
