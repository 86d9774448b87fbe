#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// System version, processors and machine name, from /etc/os-release,
// sysconf(3), /sys and /proc/cpuinfo.
class HardwareUtilities {
 public:
  static HardwareUtilities hardwareUtility() { return {}; }

  // The generation code the callers switch on: 101 and 1 name releases of
  // another system older than its 10.4 and 10.5; every Linux release has
  // what those codes gate, so the answer here is 2.
  static int detectOperatingSystem();
  // The release's own name from os-release(5), e.g. "Debian GNU/Linux 12
  // (bookworm)"; empty when it cannot be read.
  static QString operatingSystemVersion();
  // Processors configured in the machine (online or not).
  static int countProcessors();
  // Nominal clock of the first processor in hertz; 0 when unknown.
  static uint64_t processorClockSpeed();
  static uint64_t processorClockSpeedInMHz();
  // The model name the firmware reports; the failure text when there is none.
  static QString machineType();

  // Pieces that read texts, for tests.
  static QString osReleaseValue(const QByteArray& osRelease, const QByteArray& key);
  static uint64_t clockSpeedFromCpuInfo(const QByteArray& cpuInfo);
  static QString machineTypeFromFirmwareName(const QByteArray& name);
};
