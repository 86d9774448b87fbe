#pragma once

// A P2 card against its clip files: every CONTENTS/CLIP/<clip>.XML names a
// clip whose essence list promises a picture file CONTENTS/VIDEO/<clip>.MXF
// and one sound file CONTENTS/AUDIO/<clip>NN.MXF per Audio channel
// (NN = 00, 01, ...). A picture or sound file that no clip file names is an
// orphan (sound whose clip is gone, a channel beyond the clip's count).

#include <QString>

#include "formats/CardCheckReport.h"

class P2CardIndex {
 public:
  // root holds CONTENTS; the clip files are read on `workers` threads (ParallelFor).
  static CardCheckReport check(const QString& root, int workers = 0);
};
