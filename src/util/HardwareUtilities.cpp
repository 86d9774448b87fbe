#include "util/HardwareUtilities.h"

#include <unistd.h>

#include <QFile>
#include <QList>

#include <cmath>

namespace {

const QString kNoMachineName = QStringLiteral("machineType: machine name cannot be determined");

QByteArray readSmallFile(const QString& path, qint64 limit = 1 << 20) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.read(limit);
}

// Texts firmware vendors leave in place of a model name.
const QList<QByteArray>& placeholderNames() {
  static const QList<QByteArray> names = {"To be filled by O.E.M.", "To Be Filled By O.E.M.", "System Product Name",
                                          "Default string", "Not Specified", "None", "0123456789"};
  return names;
}

}  // namespace

int HardwareUtilities::detectOperatingSystem() { return 2; }

QString HardwareUtilities::osReleaseValue(const QByteArray& osRelease, const QByteArray& key) {
  for (QByteArray line : osRelease.split('\n')) {
    line = line.trimmed();
    if (!line.startsWith(key + '=')) continue;
    QByteArray value = line.mid(key.size() + 1);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
      value = value.mid(1, value.size() - 2);
    }
    return QString::fromUtf8(value);
  }
  return {};
}

QString HardwareUtilities::operatingSystemVersion() {
  QByteArray text = readSmallFile(QStringLiteral("/etc/os-release"));
  if (text.isEmpty()) text = readSmallFile(QStringLiteral("/usr/lib/os-release"));
  QString name = osReleaseValue(text, "PRETTY_NAME");
  if (name.isEmpty()) {
    name = (osReleaseValue(text, "NAME") + QLatin1Char(' ') + osReleaseValue(text, "VERSION_ID")).trimmed();
  }
  return name;
}

int HardwareUtilities::countProcessors() {
  const long count = sysconf(_SC_NPROCESSORS_CONF);
  return count > 0 ? int(count) : 1;
}

uint64_t HardwareUtilities::clockSpeedFromCpuInfo(const QByteArray& cpuInfo) {
  for (const QByteArray& line : cpuInfo.split('\n')) {
    if (!line.startsWith("cpu MHz")) continue;
    const qsizetype colon = line.indexOf(':');
    if (colon < 0) continue;
    bool ok = false;
    const double megahertz = line.mid(colon + 1).trimmed().toDouble(&ok);
    if (ok && megahertz > 0) return uint64_t(std::llround(megahertz * 1e6));
  }
  return 0;
}

uint64_t HardwareUtilities::processorClockSpeed() {
  // cpufreq gives kHz: the base clock where the driver knows it, else the top one.
  for (const char* name : {"base_frequency", "cpuinfo_max_freq"}) {
    bool ok = false;
    const uint64_t kilohertz =
        readSmallFile(QStringLiteral("/sys/devices/system/cpu/cpu0/cpufreq/") + QLatin1String(name)).trimmed().toULongLong(&ok);
    if (ok && kilohertz > 0) return kilohertz * 1000;
  }
  return clockSpeedFromCpuInfo(readSmallFile(QStringLiteral("/proc/cpuinfo"), 64 * 1024));
}

uint64_t HardwareUtilities::processorClockSpeedInMHz() { return processorClockSpeed() / 1000000; }

QString HardwareUtilities::machineTypeFromFirmwareName(const QByteArray& name) {
  QByteArray trimmed = name;
  while (trimmed.endsWith('\0')) trimmed.chop(1);  // device-tree texts end with NUL
  trimmed = trimmed.trimmed();
  if (trimmed.isEmpty() || placeholderNames().contains(trimmed)) return kNoMachineName;
  return QString::fromUtf8(trimmed);
}

QString HardwareUtilities::machineType() {
  QString type = machineTypeFromFirmwareName(readSmallFile(QStringLiteral("/sys/devices/virtual/dmi/id/product_name"), 256));
  if (type == kNoMachineName) type = machineTypeFromFirmwareName(readSmallFile(QStringLiteral("/proc/device-tree/model"), 256));
  return type;
}
