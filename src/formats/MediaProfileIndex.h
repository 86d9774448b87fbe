#pragma once

// Sony cards against their MEDIAPRO.XML: every Material's uri names a clip
// file that is there, with the clip's non-real-time sidecar <clip>M01.XML
// beside it and every RelevantInfo of type XML and Proxy the Material names;
// a clip file in the card's clip folders that no Material names is an orphan.
//   BPAV (XDCAM EX, JVC MP4): BPAV/MEDIAPRO.XML, clips BPAV/CLPR/<clip>/<clip>.MP4
//   M4ROOT (XAVC S / HS):     PRIVATE/M4ROOT/MEDIAPRO.XML, clips M4ROOT/CLIP/<clip>.MP4
//   Professional Disc (XDCAM HD): MEDIAPRO.XML, clips Clip/<clip>.MXF

#include <QString>

#include "formats/CardCheckReport.h"

class MediaProfileIndex {
 public:
  enum class Layout { BPAV, M4ROOT, ProfessionalDisc };

  // folder holds MEDIAPRO.XML (the BPAV folder, the M4ROOT folder, the disc root).
  static CardCheckReport check(const QString& folder, Layout layout, const QString& family);
};
