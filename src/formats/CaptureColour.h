#pragma once

#include <QString>
#include <QVariantMap>

// The transfer curve ("gamma") and primaries ("gamut") a clip was recorded
// with, as its card and its stream name them. The card's sidecar or clip XML
// wins over the stream's tags; when the two disagree, both are kept so the
// metadata can show them side by side.
struct CaptureColour {
  QString gamma;        // the text the answer came from ("s-log3-cine", "V-Log", "arib-std-b67"); "" unknown
  QString gamut;        // ("s-gamut3-cine", "V-Gamut", "bt2020"); "" unknown
  QString streamGamma;  // the stream's transfer characteristics (libavutil name); "" unspecified
  QString streamGamut;  // the stream's primaries (libavutil name); "" unspecified
  bool fromCard = false;  // gamma or gamut came from the family's own file

  bool isKnown() const { return !gamma.isEmpty(); }

  // The stream's tags read through the movie layer; nothing when the file
  // does not open.
  static CaptureColour ofStream(const QString& path);
  // The card's answer over the stream's: each of gamma and gamut from the
  // card where it gives one, else from the stream.
  static CaptureColour withCard(const QString& cardGamma, const QString& cardGamut, const CaptureColour& stream);

  // Adds "Gamma" and "Gamut" where known, and "Stream Gamma" / "Stream
  // Gamut" where the stream says something else than the card.
  void addTo(QVariantMap& metadata) const;
};
