#include "formats/MXFUtilities.h"

// MXF header reading without a parser. SMPTE 377 header metadata sets store
// their items as local sets: a two-byte local tag, a two-byte big-endian
// length, the value. The items Fenlo needs (SMPTE 12M start timecode, rounded
// timecode base and drop flag of the timecode component; the identification
// set's texts; the package UID; the index edit rate; a component duration)
// are found by searching for tag + length in the first and the last
// megabyte: the header partition holds the header metadata, and the footer
// partition repeats it (and often holds the index table) when the file was
// closed properly. Every read goes through ByteReader and stays inside the
// window it searches.

#include <QFileInfo>

#include <cmath>
#include <limits>

#include "base/ByteReader.h"
#include "formats/ConversionUtilities.h"
#include "formats/MXFKeyDirectory.h"
#include "probe/MetadataDefinitions.h"
#include "timecode/SmpteTimecode.h"
#include "timecode/TimecodeUtilities.h"

namespace {

constexpr qsizetype kHeaderTestLength = 11;
constexpr qsizetype kFollowingWindow = 1024;
constexpr qsizetype kPrefixSearchLimit = 128;

std::optional<double> numberValue(const MXFKey& key, const MXFHeaderWindows& windows) {
  const std::optional<QString> text = MXFUtilities::valueForKey(key, windows, true);
  if (!text) return std::nullopt;
  bool ok = false;
  const double value = text->toDouble(&ok);
  if (!ok) return std::nullopt;
  return value;
}

// A number from the file as a signed 64-bit count; none when it does not fit.
std::optional<int64_t> countValue(const MXFKey& key, const MXFHeaderWindows& windows) {
  const std::optional<double> value = numberValue(key, windows);
  if (!value || *value < 0 || *value >= 9.2e18) return std::nullopt;
  return static_cast<int64_t>(*value);
}

}  // namespace

std::optional<MXFHeaderWindows> MXFHeaderWindows::read(const QString& path) {
  const std::optional<qint64> size = ByteReader::fileSize(path);
  if (!size) return std::nullopt;
  MXFHeaderWindows windows;
  const qint64 headLength = std::min<qint64>(*size, kWindowSize);
  std::optional<QByteArray> head = ByteReader::readFile(path, 0, headLength);
  if (!head) return std::nullopt;
  windows.head = std::move(*head);
  if (*size <= kWindowSize) {
    // The tail window would hold the very same bytes; search them once.
    windows.tailIsHead = true;
    return windows;
  }
  std::optional<QByteArray> tail = ByteReader::readFile(path, *size - headLength, headLength);
  if (tail) windows.tail = std::move(*tail);
  return windows;
}

std::unique_ptr<VolumeUtilities> MXFUtilities::utility() { return std::make_unique<MXFUtilities>(); }

QString MXFUtilities::volumeTitle() const { return QStringLiteral("MXF"); }

bool MXFUtilities::bytesBeginWithMXFHeader(QByteArrayView bytes) {
  // SMPTE 377 partition pack key: the file starts with a header partition
  // (a run-in before it is not looked for).
  const QByteArray prefix = MXFKeyDirectory::keyForAttribute(MXFAttribute::MXFHeader).globalKey();
  const std::optional<QByteArrayView> first = ByteReader::slice(bytes, 0, kHeaderTestLength);
  return first && *first == QByteArrayView(prefix);
}

bool MXFUtilities::filePathMatchesVolumeStructure(const QString& path) const {
  const std::optional<QByteArray> first = ByteReader::readFile(path, 0, kHeaderTestLength);
  return first && bytesBeginWithMXFHeader(*first);
}

bool MXFUtilities::claimsWithWindows(const QString&, const MXFHeaderWindows& windows) const {
  return bytesBeginWithMXFHeader(windows.head);
}

qsizetype MXFUtilities::byteSequenceLocation(QByteArrayView pattern, QByteArrayView data) {
  return ByteReader::indexOf(data, pattern);
}

std::optional<QString> MXFUtilities::valueForKey(const MXFKey& key, QByteArrayView data, bool convertHex) {
  // The length bytes are part of the pattern, so an item stored with another
  // length than the table's is not found.
  const qsizetype location = byteSequenceLocation(key.searchPattern(), data);
  if (location < 0) return std::nullopt;
  const std::optional<QByteArrayView> value =
      ByteReader::slice(data, location + key.searchPattern().size(), key.valueLength());
  if (!value) return std::nullopt;
  if (convertHex) return ConversionUtilities::numberText(ConversionUtilities::dataToNumber(*value));
  return ConversionUtilities::dataToString(*value);
}

std::optional<QString> MXFUtilities::valueForKey(const MXFKey& key, const MXFHeaderWindows& windows,
                                                 bool convertHex) {
  std::optional<QString> value = valueForKey(key, QByteArrayView(windows.head), convertHex);
  if (!value && !windows.tailIsHead) value = valueForKey(key, QByteArrayView(windows.tail), convertHex);
  return value;
}

std::optional<QString> MXFUtilities::valueForKey(const MXFKey& key, const QString& path, bool convertHex) {
  const std::optional<MXFHeaderWindows> windows = MXFHeaderWindows::read(path);
  if (!windows) return std::nullopt;
  return valueForKey(key, *windows, convertHex);
}

std::optional<QByteArray> MXFUtilities::hexValuesFollowingKey(QByteArrayView pattern, QByteArrayView data,
                                                              qsizetype location) {
  qsizetype start = location;
  if (start < 0) {
    start = byteSequenceLocation(pattern, data);
    if (start < 0) return std::nullopt;
  }
  const qsizetype count = std::min(kFollowingWindow, data.size());
  if (start > data.size() - pattern.size()) return std::nullopt;
  const std::optional<QByteArrayView> following = ByteReader::slice(data, start + pattern.size(), count);
  if (!following) return std::nullopt;
  const QByteArray prefix = MXFKeyDirectory::keyForAttribute(MXFAttribute::SMPTEPrefix).globalKey();
  const qsizetype next = ByteReader::indexOf(*following, prefix);
  if (next < 0 || next > kPrefixSearchLimit) return std::nullopt;
  return following->first(next).toByteArray();
}

QString MXFUtilities::startTimecode(const QString& path, const MXFHeaderWindows& windows) const {
  if (!claimsWithWindows(path, windows)) return defaultTimecode();
  const std::optional<int64_t> frames = countValue(MXFKeyDirectory::keyForAttribute(MXFAttribute::StartTimecode), windows);
  const std::optional<double> base = numberValue(MXFKeyDirectory::keyForAttribute(MXFAttribute::RoundedFramerate), windows);
  const std::optional<double> drop = numberValue(MXFKeyDirectory::keyForAttribute(MXFAttribute::DropFrame), windows);
  if (!frames || !base || !drop || *base < 1 || *base >= 1000 || std::fmod(*base, 1) != 0) return defaultTimecode();
  // The stored start is a SMPTE 12M frame count at the rounded base;
  // labelling it by the clock would show a timecode the camera never showed
  // (02:08:15;38 at 59.94 would read 02:08:15;34).
  return SmpteTimecode::labelForFrameNumber(*frames, static_cast<int32_t>(*base), *drop != 0)
      .value_or(defaultTimecode());
}

QString MXFUtilities::startTimecodeForVideoFile(const QString& path) const {
  const std::optional<MXFHeaderWindows> windows = MXFHeaderWindows::read(path);
  return windows ? startTimecode(path, *windows) : defaultTimecode();
}

QString MXFUtilities::framerateForVideoFile(const QString& path, uint32_t) const {
  const std::optional<MXFHeaderWindows> windows = MXFHeaderWindows::read(path);
  if (!windows || !claimsWithWindows(path, *windows)) return defaultFrameRate();
  // The index edit rate is the picture's exact rate (30000/1001); the
  // timecode component keeps only its whole base (30), which must agree.
  const std::optional<double> base =
      numberValue(MXFKeyDirectory::keyForAttribute(MXFAttribute::RoundedFramerate), *windows);
  const EditUnit unit = editUnit(path, *windows);
  if (unit.numerator > 0 && unit.denominator > 0) {
    const double rate = double(unit.denominator) / double(unit.numerator);
    if (!base || std::lround(rate) == std::lround(*base)) return frameRateText(rate);
  }
  return measuredFrameRate(path);
}

bool MXFUtilities::videoFileIsDropFrame(const QString& path) const {
  const std::optional<MXFHeaderWindows> windows = MXFHeaderWindows::read(path);
  if (!windows || !claimsWithWindows(path, *windows)) return false;
  const std::optional<double> drop = numberValue(MXFKeyDirectory::keyForAttribute(MXFAttribute::DropFrame), *windows);
  return drop && *drop != 0;
}

QString MXFUtilities::uniqueIdentifierForVideoFile(const QString& path) const {
  const std::optional<MXFHeaderWindows> windows = MXFHeaderWindows::read(path);
  if (!windows || !claimsWithWindows(path, *windows)) return VolumeUtilities::uniqueIdentifierForVideoFile(path);
  return valueForKey(MXFKeyDirectory::keyForAttribute(MXFAttribute::UMIDNumber), *windows, false)
      .value_or(QStringLiteral("N/A"));
}

int64_t MXFUtilities::durationInEditUnits(const QString& path, const MXFHeaderWindows& windows) const {
  if (!claimsWithWindows(path, windows)) return 0;
  return countValue(MXFKeyDirectory::keyForAttribute(MXFAttribute::Duration), windows).value_or(0);
}

MXFUtilities::EditUnit MXFUtilities::editUnit(const QString& path, const MXFHeaderWindows& windows) const {
  if (!claimsWithWindows(path, windows)) return {};
  const std::optional<QString> hex =
      valueForKey(MXFKeyDirectory::keyForAttribute(MXFAttribute::EditUnits), windows, false);
  if (!hex) return {};
  // Two 32-bit big-endian numbers: the rate's numerator (30000), then its
  // denominator (1001); one edit unit lasts denominator / numerator seconds.
  bool rateOk = false;
  bool durationOk = false;
  const int64_t rate = hex->left(8).toLongLong(&rateOk, 16);
  const int64_t unit = hex->mid(8).toLongLong(&durationOk, 16);
  if (!rateOk || !durationOk) return EditUnit{0, 1};
  return EditUnit{unit, rate};
}

int64_t MXFUtilities::durationInEditUnitsForVideoFile(const QString& path) const {
  const std::optional<MXFHeaderWindows> windows = MXFHeaderWindows::read(path);
  return windows ? durationInEditUnits(path, *windows) : 0;
}

int64_t MXFUtilities::editUnitNumeratorForVideoFile(const QString& path) const {
  const std::optional<MXFHeaderWindows> windows = MXFHeaderWindows::read(path);
  return windows ? editUnit(path, *windows).numerator : 0;
}

int64_t MXFUtilities::editUnitDenominatorForVideoFile(const QString& path) const {
  const std::optional<MXFHeaderWindows> windows = MXFHeaderWindows::read(path);
  return windows ? editUnit(path, *windows).denominator : 0;
}

QVariantMap MXFUtilities::xmlDictionaryForFilePath(const QString& path) const {
  // One read of the two windows serves every value of the dictionary.
  const std::optional<MXFHeaderWindows> read = MXFHeaderWindows::read(path);
  const MXFHeaderWindows windows = read.value_or(MXFHeaderWindows());
  QVariantMap dictionary;
  dictionary.insert(VolStartTimecode, read ? startTimecode(path, windows) : defaultTimecode());

  const QList<MXFKey> hexKeys = MXFKeyDirectory::keysWithHexValues();
  const QList<MXFKey> asciiKeys = MXFKeyDirectory::keysWithAsciiHex();
  const QList<MXFKey> booleanKeys = MXFKeyDirectory::booleanKeys();
  for (const MXFKey& key : MXFKeyDirectory::keysWithValues()) {
    const std::optional<QString> value = valueForKey(key, windows, !hexKeys.contains(key));
    QString text = value.value_or(QStringLiteral("N/A"));
    if (booleanKeys.contains(key)) {
      text = value && *value == QLatin1String("1") ? QStringLiteral("Yes") : QStringLiteral("No");
    } else if (value && asciiKeys.contains(key)) {
      text = ConversionUtilities::textFromAsciiHexString(*value);
    }
    dictionary.insert(key.keyDescription(), text);
  }

  const int64_t units = durationInEditUnits(path, windows);
  const EditUnit unit = editUnit(path, windows);
  const double seconds =
      unit.denominator != 0 ? double(units) * (double(unit.numerator) / double(unit.denominator))
                            : std::numeric_limits<double>::quiet_NaN();
  dictionary.insert(VolDuration, ConversionUtilities::secondsToHoursMinutesSeconds(seconds));
  dictionary.insert(VolEditRate, QStringLiteral("%1 / %2").arg(unit.denominator).arg(unit.numerator));
  dictionary.insert(VolFrameCount, QString::number(units));
  dictionary.insert(VolDisplayName, QFileInfo(path).fileName());
  return dictionary;
}

std::optional<MXFUtilities::TimecodeComponent> MXFUtilities::timecodeComponent(const MXFHeaderWindows& windows) {
  const std::optional<int64_t> frames = countValue(MXFKeyDirectory::keyForAttribute(MXFAttribute::StartTimecode), windows);
  const std::optional<double> base = numberValue(MXFKeyDirectory::keyForAttribute(MXFAttribute::RoundedFramerate), windows);
  const std::optional<double> drop = numberValue(MXFKeyDirectory::keyForAttribute(MXFAttribute::DropFrame), windows);
  if (!frames || !base || !drop || !(*base >= 1) || *base > 1000) return std::nullopt;
  return TimecodeComponent{*frames, static_cast<int>(*base), *drop != 0};
}
