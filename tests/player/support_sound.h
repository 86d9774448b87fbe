#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The sound server that scripts/run-tests starts (a null sink "nullsink").
namespace sound {

bool serverRuns();
// The default sink's volume in percent and its mute flag, read with pactl.
std::optional<int> sinkVolumePercent();
std::optional<bool> sinkMuted();
void setSink(int percent, bool muted);

}  // namespace sound

#define FENLO_REQUIRE_SOUND_SERVER()                                                      \
  do {                                                                                    \
    if (!sound::serverRuns())                                                             \
      GTEST_SKIP() << "needs the PulseAudio server that scripts/run-tests starts";        \
  } while (0)
