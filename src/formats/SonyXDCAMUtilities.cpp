#include "formats/SonyXDCAMUtilities.h"

#include <QDir>
#include <QFileInfo>

#include "probe/MetadataDefinitions.h"
#include "formats/XmlUtilities.h"
#include "util/FileUtilities.h"
#include "util/FolderListingCache.h"
#include "util/StableOrder.h"

// Attributes are read from the node's serialised form, which libxml2 writes
// with double quotes whatever the file used.
const SonyXDCAMUtilities::SidecarItem SonyXDCAMUtilities::kStartTimecodeItem = {
    "<LtcChange frameCount=", "status=\"increment\"", "value="};
const SonyXDCAMUtilities::SidecarItem SonyXDCAMUtilities::kEndTimecodeItem = {"<LtcChange frameCount=",
                                                                              "status=\"end\"", "value="};
const SonyXDCAMUtilities::SidecarItem SonyXDCAMUtilities::kFormatFpsItem = {"<VideoFrame", "formatFps=",
                                                                            "formatFps="};
const SonyXDCAMUtilities::SidecarItem SonyXDCAMUtilities::kTimecodeFpsItem = {"<LtcChangeTable", "tcFps=", "tcFps="};
const SonyXDCAMUtilities::SidecarItem SonyXDCAMUtilities::kUmidItem = {"<TargetMaterial umidRef", "umidRef",
                                                                       "umidRef="};
const SonyXDCAMUtilities::SidecarItem SonyXDCAMUtilities::kCreationDateItem = {"<CreationDate", "value=", "value="};
const SonyXDCAMUtilities::SidecarItem SonyXDCAMUtilities::kVideoCodecItem = {"<VideoFrame", "videoCodec=",
                                                                             "videoCodec="};
// The camera unit's acquisition record: <Item name="CaptureGammaEquation" value="s-log3-cine"/>.
const SonyXDCAMUtilities::SidecarItem SonyXDCAMUtilities::kCaptureGammaItem = {
    "<Item", "name=\"CaptureGammaEquation\"", "value="};
const SonyXDCAMUtilities::SidecarItem SonyXDCAMUtilities::kCapturePrimariesItem = {
    "<Item", "name=\"CaptureColorPrimaries\"", "value="};

std::unique_ptr<VolumeUtilities> SonyXDCAMUtilities::utility() { return std::make_unique<SonyXDCAMUtilities>(); }

QString SonyXDCAMUtilities::volumeTitle() const { return QStringLiteral("Sony XDCAM"); }
std::optional<QString> SonyXDCAMUtilities::rootOfUniquePathIdenifier() const { return QStringLiteral("BPAV"); }
bool SonyXDCAMUtilities::filePathMatchesVolumeStructure(const QString&) const { return false; }

// ------------------------------------------------------------ LTC values

namespace {

struct LtcBytes {
  uint8_t frames, seconds, minutes, hours;
};

std::optional<LtcBytes> ltcBytes(const QString& value) {
  if (value.size() != 8) return std::nullopt;
  uint8_t bytes[4];
  for (int i = 0; i < 4; ++i) {
    int byte = 0;
    for (int j = 0; j < 2; ++j) {
      const char16_t c = value.at(2 * i + j).unicode();
      int nibble;
      if (c >= u'0' && c <= u'9') {
        nibble = c - u'0';
      } else if (c >= u'A' && c <= u'F') {
        nibble = c - u'A' + 10;
      } else if (c >= u'a' && c <= u'f') {
        nibble = c - u'a' + 10;
      } else {
        return std::nullopt;
      }
      byte = byte * 16 + nibble;
    }
    bytes[i] = static_cast<uint8_t>(byte);
  }
  return LtcBytes{bytes[0], bytes[1], bytes[2], bytes[3]};
}

bool isBcd(uint8_t byte) { return (byte >> 4) <= 9 && (byte & 0x0F) <= 9; }

// SMPTE 12M flag bits: frames byte 0x40 drop frame and 0x80 colour frame;
// seconds 0x80 and minutes 0x80 field / binary group flags; hours 0xC0
// binary group flags.
constexpr uint8_t kDropFrameFlag = 0x40;

}  // namespace

std::optional<QString> SonyXDCAMUtilities::reverseXDCAMTimeCodeString(const QString& value) {
  const std::optional<LtcBytes> bytes = ltcBytes(value);
  if (!bytes) return std::nullopt;
  const uint8_t frames = bytes->frames & 0x3F;
  const uint8_t seconds = bytes->seconds & 0x7F;
  const uint8_t minutes = bytes->minutes & 0x7F;
  const uint8_t hours = bytes->hours & 0x3F;
  if (!isBcd(frames) || !isBcd(seconds) || !isBcd(minutes) || !isBcd(hours)) return std::nullopt;
  const char separator = (bytes->frames & kDropFrameFlag) ? ';' : ':';
  // BCD bytes print as their decimal digits in hexadecimal.
  return QString::asprintf("%02X:%02X:%02X%c%02X", hours, minutes, seconds, separator, frames);
}

bool SonyXDCAMUtilities::xdcamTimeCodeStringIsDropFrame(const QString& value) {
  const std::optional<LtcBytes> bytes = ltcBytes(value);
  return bytes && (bytes->frames & kDropFrameFlag) && reverseXDCAMTimeCodeString(value).has_value();
}

QString SonyXDCAMUtilities::timecodeFromLtcValue(const std::optional<QString>& value) {
  if (!value) return defaultTimecode();
  return reverseXDCAMTimeCodeString(*value).value_or(defaultTimecode());
}

// -------------------------------------------------------------- sidecar

std::optional<QString> SonyXDCAMUtilities::sidecarFileForPath(const QString& path) {
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  if (slash < 0) return std::nullopt;
  const QString folder = path.left(slash);
  // The base ends at the file name's own extension: a dot in a folder name
  // ("/media/ana/2024.06.14 shoot/BPAV/...") must not cut it short.
  const QString fileName = path.mid(slash + 1);
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  const QString base = dot < 0 ? fileName : fileName.left(dot);
  // Name order: a deterministic stand-in for the listing order of the
  // cameras' own file systems, which list by name. The folder's listing is
  // read once for all the questions asked of it.
  for (const QString& name : FolderListingCache::namesStartingWith(folder, base)) {
    if (!name.endsWith(QLatin1String(".XML")) && !name.endsWith(QLatin1String(".xml"))) continue;
    const QString candidate = folder + QLatin1Char('/') + name;
    if (QFileInfo(candidate).isFile()) return candidate;
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<QString> SonyXDCAMUtilities::xmlFileForPath(const QString& path) const { return sidecarFileForPath(path); }

std::optional<QString> SonyXDCAMUtilities::dataFilePathForVideoFile(const QString& path) const {
  return xmlFileForPath(path);
}

std::optional<QString> SonyXDCAMUtilities::valueOf(const XmlDocument& document, const SidecarItem& item) {
  const std::optional<QString> line =
      XmlUtilities::findXmlTagInfo(QString::fromLatin1(item.tag), document, QString::fromLatin1(item.descriptor));
  return XmlUtilities::stripValueFromInfo(line, QString::fromLatin1(item.attribute));
}

std::optional<QString> SonyXDCAMUtilities::xmlValueForFile(const QString& path, const QString& tag,
                                                           const QString& descriptor, const QString& valueDescriptor) {
  const std::optional<QString> sidecar = sidecarFileForPath(path);
  if (!sidecar) return std::nullopt;
  return XmlUtilities::stripValueFromInfo(XmlUtilities::findXmlTagInfo(tag, *sidecar, descriptor), valueDescriptor);
}

std::optional<XmlDocument> SonyXDCAMUtilities::sidecarDocument(const QString& path) const {
  // Through the family's own look-up: the card layouts name their sidecars differently.
  const std::optional<QString> sidecar = xmlFileForPath(path);
  if (!sidecar) return std::nullopt;
  return XmlDocument::fromFileKeptWhileUnchanged(*sidecar);
}

QString SonyXDCAMUtilities::startTimecodeForVideoFile(const QString& path) const {
  const std::optional<XmlDocument> document = sidecarDocument(path);
  return document ? timecodeFromLtcValue(valueOf(*document, kStartTimecodeItem)) : defaultTimecode();
}

QString SonyXDCAMUtilities::endTimecodeForVideoFile(const QString& path) const {
  const std::optional<XmlDocument> document = sidecarDocument(path);
  return document ? timecodeFromLtcValue(valueOf(*document, kEndTimecodeItem)) : defaultTimecode();
}

bool SonyXDCAMUtilities::videoFileIsDropFrame(const QString& path) const {
  const std::optional<XmlDocument> document = sidecarDocument(path);
  if (!document) return false;
  const std::optional<QString> value = valueOf(*document, kStartTimecodeItem);
  return value && xdcamTimeCodeStringIsDropFrame(*value);
}

QString SonyXDCAMUtilities::framerateForVideoFile(const QString& path, uint32_t framerateType) const {
  const SidecarItem* item = framerateType == FramerateTypeVideo      ? &kFormatFpsItem
                            : framerateType == FramerateTypeTimecode ? &kTimecodeFpsItem
                                                                     : nullptr;
  if (item == nullptr) return defaultFrameRate();
  // The camera's own text ("59.94i") where the sidecar gives one, else the
  // picture's measured rate.
  const std::optional<XmlDocument> document = sidecarDocument(path);
  const std::optional<QString> value = document ? valueOf(*document, *item) : std::nullopt;
  return value ? *value : measuredFrameRate(path);
}

QString SonyXDCAMUtilities::uniqueIdentifierForVideoFile(const QString& path) const {
  const std::optional<XmlDocument> document = sidecarDocument(path);
  if (document) {
    if (std::optional<QString> umid = valueOf(*document, kUmidItem)) return *umid;
  }
  return QFileInfo(path).completeBaseName();
}

QVariantMap SonyXDCAMUtilities::xmlDictionaryForFilePath(const QString& path) const {
  const std::optional<XmlDocument> document = sidecarDocument(path);
  if (!document) return {};
  QVariantMap out;
  out.insert(VolDisplayName, QFileInfo(path).fileName());
  const std::optional<QString> umid = valueOf(*document, kUmidItem);
  out.insert(QStringLiteral("UMID"), umid ? *umid : QFileInfo(path).completeBaseName());
  out.insert(VolStartTimecode, timecodeFromLtcValue(valueOf(*document, kStartTimecodeItem)));
  out.insert(VolEndTimecode, timecodeFromLtcValue(valueOf(*document, kEndTimecodeItem)));
  if (std::optional<QString> created = valueOf(*document, kCreationDateItem)) out.insert(VolCreationDate, *created);
  if (std::optional<QString> codec = valueOf(*document, kVideoCodecItem)) out.insert(VolVideoCodec, *codec);
  return out;
}

CaptureColour SonyXDCAMUtilities::captureColourForVideoFile(const QString& path) const {
  const CaptureColour stream = CaptureColour::ofStream(path);
  const std::optional<XmlDocument> document = sidecarDocument(path);
  if (!document) return stream;
  return CaptureColour::withCard(valueOf(*document, kCaptureGammaItem).value_or(QString()),
                                 valueOf(*document, kCapturePrimariesItem).value_or(QString()), stream);
}

// ------------------------------------------------------ shared card rules

bool SonyXDCAMUtilities::cardHasBPAVItems(const QString& drivePath, const QString& bpavFolder) {
  const QString bpav = drivePath + QLatin1Char('/') + bpavFolder;
  return QFileInfo(bpav + QStringLiteral("/CLPR")).isDir() && QFileInfo(bpav + QStringLiteral("/TAKR")).isDir() &&
         QFileInfo(bpav + QStringLiteral("/CUEUP.XML")).isFile() &&
         QFileInfo(bpav + QStringLiteral("/MEDIAPRO.XML")).isFile();
}

QStringList SonyXDCAMUtilities::sortByFileNameCaseInsensitively(const QStringList& paths) {
  if (paths.size() < 2) return paths;
  return StableOrder::byKey(
      paths, [](const QString& path) { return QFileInfo(path).fileName(); },
      [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
}

QStringList SonyXDCAMUtilities::orderByKey(const QStringList& paths, OrderKey (*keyOf)(const QString& path)) {
  // By the first number, then the second.
  if (auto ordered = StableOrder::byOptionalKey(paths, keyOf)) return *ordered;
  return FileUtilities::orderFilePathsByCreationDate(paths);
}

bool SonyXDCAMUtilities::pathIsClipInClipFolder(const QString& path, const QString& clprPrefix) {
  const qsizetype fileSlash = path.lastIndexOf(QLatin1Char('/'));
  if (fileSlash <= 0) return false;
  const qsizetype folderSlash = path.lastIndexOf(QLatin1Char('/'), fileSlash - 1);
  const QString parent = path.mid(folderSlash + 1, fileSlash - folderSlash - 1);
  if (parent.isEmpty()) return false;
  return path.contains(clprPrefix + parent + QLatin1Char('/')) && path.toUpper().endsWith(QLatin1String(".MP4"));
}

bool SonyXDCAMUtilities::filesAreTheSameShot(const QString& path1, const QString& path2) const {
  if (!QFileInfo::exists(path1) || !QFileInfo::exists(path2)) return false;
  if (!filePathMatchesVolumeStructure(path1) || !filePathMatchesVolumeStructure(path2)) return false;
  const std::optional<QString> shot1 = spanPartnerIdentifierForPath(path1);
  const std::optional<QString> shot2 = spanPartnerIdentifierForPath(path2);
  return shot1 && shot2 && *shot1 == *shot2;
}

QString SonyXDCAMUtilities::clprFolderOfPath(const QString& path) {
  const qsizetype fileSlash = path.lastIndexOf(QLatin1Char('/'));
  if (fileSlash <= 0) return QString();
  const qsizetype clipSlash = path.lastIndexOf(QLatin1Char('/'), fileSlash - 1);
  return clipSlash < 0 ? QString() : path.left(clipSlash);
}

QList<TimecodeSource> SonyXDCAMUtilities::timecodeSourcesForVideoFile(const QString& path) const {
  const std::optional<QString> sidecar = xmlFileForPath(path);
  if (!sidecar) return {};
  const std::optional<XmlDocument> document = XmlDocument::fromFileKeptWhileUnchanged(*sidecar);
  if (!document) return {};
  const int base = TimecodeSource::rateBaseFromText(valueOf(*document, kTimecodeFpsItem).value_or(QString()));
  QList<TimecodeSource> sources;
  const std::pair<const SidecarItem*, TimecodeSource::Role> items[] = {{&kStartTimecodeItem, TimecodeSource::Role::Start},
                                                                       {&kEndTimecodeItem, TimecodeSource::Role::Out}};
  for (const auto& [item, role] : items) {
    const std::optional<QString> value = valueOf(*document, *item);
    const std::optional<QString> text = value ? reverseXDCAMTimeCodeString(*value) : std::nullopt;
    if (!text) continue;
    TimecodeSource source;
    source.kind = TimecodeSource::Kind::Sidecar;
    source.role = role;
    source.detail = role == TimecodeSource::Role::Start ? QStringLiteral("LTC start") : QStringLiteral("LTC end");
    source.origin = *sidecar;
    source.timecode = *text;
    source.rateBase = base;
    source.dropFrame = xdcamTimeCodeStringIsDropFrame(*value);
    sources.append(source);
  }
  return sources;
}
