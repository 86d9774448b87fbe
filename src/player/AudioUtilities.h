#pragma once

#include <cstdint>
#include <functional>
#include <optional>

// The default output device's volume and mute, over the sound server
// (libpulse: the default sink is the device, its average channel volume
// over the normal volume is the master volume, its mute flag the mute).
// Every wait for the server is bounded; every failure is one log line and
// leaves the device as it was. The plain calls wait for the server (up to
// kTimeoutMs a step); a window uses the background forms, which never hold
// up the thread that asks.
class AudioUtilities {
 public:
  // The default sink's index; none when there is none (0 is a real sink).
  static std::optional<uint32_t> defaultOutputDeviceID();
  // The master volume, 0.0 to 1.0: 0.0 on any failure, a volume above the
  // normal one (a boosted sink) as 1.0.
  static float volume();
  static bool isMuted();
  // Below 0.001 mutes without changing the volume; otherwise sets the
  // volume (keeping the balance) and unmutes. Out of range: logged, nothing changes.
  static void setVolume(float volume);

  // volume() and setVolume() on one worker thread, one request at a time in
  // the order asked; a volume still waiting to be set gives way to a newer
  // one. `shown` runs on the main thread with the volume read.
  static void volumeInBackground(std::function<void(float)> shown);
  static void setVolumeInBackground(float volume);

  // How long one request may wait for the server.
  static constexpr int kTimeoutMs = 2000;
};
