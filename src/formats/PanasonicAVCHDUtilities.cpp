#include "formats/PanasonicAVCHDUtilities.h"

#include "base/ByteReader.h"
#include "formats/ConversionUtilities.h"
#include "probe/MetadataDefinitions.h"
#include "probe/FFmpegUtilities.h"
#include "timecode/TimecodeUtilities.h"
#include "util/FileUtilities.h"

namespace {

// The start timecode field: four bytes beginning eight bytes before the end.
constexpr qsizetype kTimecodeFieldFromEnd = 8;
constexpr qsizetype kTimecodeFieldLength = 4;

}  // namespace

std::unique_ptr<VolumeUtilities> PanasonicAVCHDUtilities::utility() {
  return std::make_unique<PanasonicAVCHDUtilities>();
}

QString PanasonicAVCHDUtilities::volumeTitle() const { return QStringLiteral("Panasonic AVCHD"); }

bool PanasonicAVCHDUtilities::filePathMatchesVolumeStructure(const QString& path) const {
  return pathIsAVCHDStreamFile(path);
}

std::optional<QString> PanasonicAVCHDUtilities::startTimecodeFromClipInformation(QByteArrayView bytes) {
  const std::optional<QByteArrayView> field =
      ByteReader::slice(bytes, bytes.size() - kTimecodeFieldFromEnd, kTimecodeFieldLength);
  if (!field) return std::nullopt;
  // One BCD pair per byte, stored frames, seconds, minutes, hours. A nibble
  // above 9 drops out of the digit text and the reversal then fails.
  const QString digits = FileUtilities::removeNonNumericsFromString(ConversionUtilities::dataToString(*field), false);
  const std::optional<QString> timecode = TimecodeUtilities::reverseTimecodeString(digits);
  if (!timecode || !TimecodeUtilities::isValidTimeCode(*timecode)) return std::nullopt;
  return timecode;
}

QString PanasonicAVCHDUtilities::startTimecodeForVideoFile(const QString& path) const {
  const std::optional<QString> clipFile = findAVCHDClipFile(path);
  if (!clipFile) return defaultTimecode();
  // Only the end of the file matters; read no more than the field's window.
  const std::optional<qint64> size = ByteReader::fileSize(*clipFile);
  if (!size) return defaultTimecode();
  const qint64 offset = std::max<qint64>(0, *size - kTimecodeFieldFromEnd);
  const std::optional<QByteArray> tail = ByteReader::readFile(*clipFile, offset, kTimecodeFieldFromEnd);
  if (!tail || tail->size() < kTimecodeFieldFromEnd) return defaultTimecode();
  return startTimecodeFromClipInformation(*tail).value_or(defaultTimecode());
}

QVariantMap PanasonicAVCHDUtilities::xmlDictionaryForFilePath(const QString& path) const {
  QVariantMap dictionary;
  dictionary.insert(VolStartTimecode, startTimecodeForVideoFile(path));
  const QVariantMap report = FFmpegUtilities().metadataDictionaryForFilePath(path);
  for (auto it = report.constBegin(); it != report.constEnd(); ++it) {
    if (!dictionary.contains(it.key())) dictionary.insert(it.key(), it.value());
  }
  return dictionary;
}

QList<TimecodeSource> PanasonicAVCHDUtilities::timecodeSourcesForVideoFile(const QString& path) const {
  const std::optional<QString> clipFile = findAVCHDClipFile(path);
  if (!clipFile) return {};
  const QString timecode = startTimecodeForVideoFile(path);
  if (!TimecodeUtilities::isValidTimeCode(timecode)) return {};
  TimecodeSource source;
  source.kind = TimecodeSource::Kind::Sidecar;
  source.detail = QStringLiteral("clip information");
  source.origin = *clipFile;
  source.timecode = timecode;
  source.dropFrameKnown = false;
  return {source};
}
