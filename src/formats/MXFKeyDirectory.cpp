#include "formats/MXFKeyDirectory.h"

#include <array>
#include <initializer_list>
#include <string_view>

namespace {

struct KeyRow {
  uint32_t attribute;
  const char* description;
  std::string_view globalKey;  // hexadecimal
  std::string_view localKey;
  std::string_view length;
};

// Local tags of the SMPTE 377 header metadata sets (with the value length the
// reader insists on) and the partition pack prefix of the header test.
constexpr std::array<KeyRow, 15> kKeys{{
    {MXFAttribute::RoundedFramerate, "Rounded Framerate", "060E2B34010101020601010406090000", "1502", "0002"},
    {MXFAttribute::StartTimecode, "Start Timecode", "060E2B34010101020404010102060000", "1501", "0008"},
    {MXFAttribute::DropFrame, "Drop Frame", "060E2B34010101020702010301050000", "1503", "0001"},
    {MXFAttribute::SMPTEPrefix, "SMPTE Prefix", "060E2B34", "", ""},
    {MXFAttribute::MXFHeader, "MXF Header", "060E2B34020501010D0102", "", ""},
    {MXFAttribute::Manufacturer, "Manufacturer", "060E2B34010101020520070101000000", "3C01", "0008"},
    {MXFAttribute::Product, "Product", "060E2B34010101020520070102010000", "3C02", "0008"},
    {MXFAttribute::Version, "Version", "060E2B34010101020520070103010000", "3C04", "0008"},
    {MXFAttribute::ModificationDate, "Modification Date", "060E2B34010101020702011001030000", "4404", ""},
    {MXFAttribute::UMIDNumber, "UMID Number", "060E2B34010101040103040400000000", "4401", "0020"},
    {MXFAttribute::EditUnits, "Edit Units", "060E2B34010101050404040205000000", "3F0B", "0008"},
    {MXFAttribute::BytesPerSecond, "Bytes Per Second", "060E2B34010101050402030201000000", "3D09", "0004"},
    {MXFAttribute::DeviceId, "Device Id", "060E2B34010101020520070105010000", "3C05", "0010"},
    {MXFAttribute::TrackEditRate, "Track Edit Rate", "060E2B34010101020104010300000000", "4B01", "0008"},
    {MXFAttribute::Duration, "Duration", "060E2B34010101020407010000000000", "0202", "0008"},
}};

QByteArray fromHex(std::string_view hex) { return QByteArray::fromHex(QByteArray(hex.data(), qsizetype(hex.size()))); }

QList<MXFKey> keys(std::initializer_list<uint32_t> attributes) {
  QList<MXFKey> list;
  for (uint32_t attribute : attributes) list.append(MXFKeyDirectory::keyForAttribute(attribute));
  return list;
}

}  // namespace

MXFKey MXFKeyDirectory::keyForAttribute(uint32_t attribute) {
  for (const KeyRow& row : kKeys) {
    if (row.attribute == attribute) {
      return MXFKey(fromHex(row.globalKey), fromHex(row.localKey), fromHex(row.length),
                    QString::fromLatin1(row.description), attribute);
    }
  }
  return MXFKey();
}

QList<MXFKey> MXFKeyDirectory::booleanKeys() { return keys({MXFAttribute::DropFrame}); }

QList<MXFKey> MXFKeyDirectory::keysWithAsciiHex() {
  return keys({MXFAttribute::Manufacturer, MXFAttribute::Product, MXFAttribute::Version});
}

QList<MXFKey> MXFKeyDirectory::keysWithHexValues() {
  return QList<MXFKey>{keyForAttribute(MXFAttribute::UMIDNumber)} + keysWithAsciiHex();
}

QList<MXFKey> MXFKeyDirectory::keysWithNonHexValues() {
  return QList<MXFKey>{keyForAttribute(MXFAttribute::RoundedFramerate)} + booleanKeys();
}

QList<MXFKey> MXFKeyDirectory::keysWithValues() { return keysWithHexValues() + keysWithNonHexValues(); }
