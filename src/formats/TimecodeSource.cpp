#include "formats/TimecodeSource.h"

#include <cmath>
#include <optional>

#include "timecode/TimecodeUtilities.h"

QString TimecodeSource::kindName(Kind kind) {
  switch (kind) {
    case Kind::Sidecar:
      return QStringLiteral("sidecar");
    case Kind::MXFComponent:
      return QStringLiteral("mxf");
    case Kind::TimecodeTrack:
      return QStringLiteral("tmcd");
    case Kind::ContainerTag:
      return QStringLiteral("container");
    case Kind::PictureSEI:
      return QStringLiteral("sei");
    case Kind::FileDate:
      return QStringLiteral("fileDate");
  }
  return {};
}

QString TimecodeSource::kindTitle(Kind kind) {
  switch (kind) {
    case Kind::Sidecar:
      return QStringLiteral("Sidecar");
    case Kind::MXFComponent:
      return QStringLiteral("MXF timecode component");
    case Kind::TimecodeTrack:
      return QStringLiteral("Timecode track");
    case Kind::ContainerTag:
      return QStringLiteral("Container timecode");
    case Kind::PictureSEI:
      return QStringLiteral("Picture SEI (SMPTE 12M)");
    case Kind::FileDate:
      return QStringLiteral("File date");
  }
  return {};
}

QString TimecodeSource::roleName(Role role) {
  return role == Role::Start ? QStringLiteral("start") : QStringLiteral("out");
}

int TimecodeSource::rateBaseFromText(const QString& text) {
  const QString trimmed = text.trimmed();
  qsizetype end = 0;
  while (end < trimmed.size() && (trimmed.at(end).isDigit() || trimmed.at(end) == QLatin1Char('.'))) ++end;
  bool ok = false;
  const double rate = trimmed.left(end).toDouble(&ok);
  if (!ok || !(rate > 0) || rate > 1000) return 0;
  // Camera texts name interlaced formats by their field rate ("59.94i",
  // "50i"); the timecode counts frames. "29.97i" already names frames.
  const bool fields = end < trimmed.size() && trimmed.at(end).toLower() == QLatin1Char('i') && rate > 40;
  return static_cast<int>(std::lround(fields ? rate / 2 : rate));
}

namespace {

// HHMMSSFF as one number, the separators ignored.
std::optional<int64_t> labelDigits(const QString& text) {
  if (!TimecodeUtilities::isValidTimeCode(text)) return std::nullopt;
  int64_t value = 0;
  for (int field = 0; field < 4; ++field) {
    bool ok = false;
    const int number = text.mid(field * 3, 2).toInt(&ok);
    if (!ok) return std::nullopt;
    value = value * 100 + number;
  }
  return value;
}

}  // namespace

bool TimecodeSource::sameLabelAs(const TimecodeSource& other) const {
  const std::optional<int64_t> mine = labelDigits(timecode);
  const std::optional<int64_t> theirs = labelDigits(other.timecode);
  return mine && theirs && *mine == *theirs;
}

int TimecodeSourceReading::nominalRateBase() const {
  if (!(streamRate > 0) || !std::isfinite(streamRate)) return 0;
  // SMPTE 12M counts the NTSC-related rates at the integer rate above them.
  return static_cast<int>(std::lround(streamRate));
}

bool TimecodeSourceReading::disagree() const {
  for (const TimecodeSource& source : sources)
    if (!source.disagreements.isEmpty()) return true;
  return false;
}

QStringList TimecodeSourceReading::disagreementLines() const {
  QStringList lines;
  for (const TimecodeSource& source : sources) {
    for (const QString& reason : source.disagreements) {
      QString name = TimecodeSource::kindTitle(source.kind);
      if (!source.detail.isEmpty()) name += QStringLiteral(" (") + source.detail + QLatin1Char(')');
      lines << name + QStringLiteral(": ") + reason;
    }
  }
  return lines;
}
