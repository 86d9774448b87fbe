#pragma once

// The table of MXF header items Fenlo reads, by attribute number.

#include "formats/MXFKey.h"

#include <QList>

#include <cstdint>

namespace MXFAttribute {
inline constexpr uint32_t RoundedFramerate = 1;  // timecode component, rounded timecode base
inline constexpr uint32_t StartTimecode = 2;     // timecode component, start frame count
inline constexpr uint32_t DropFrame = 3;         // timecode component, drop-frame flag
inline constexpr uint32_t SMPTEPrefix = 4;       // every SMPTE UL starts with these four bytes
inline constexpr uint32_t MXFHeader = 5;         // partition pack key prefix
inline constexpr uint32_t Manufacturer = 6;      // identification set, company name
inline constexpr uint32_t Product = 7;           // identification set, product name
inline constexpr uint32_t Version = 8;           // identification set, version string
inline constexpr uint32_t ModificationDate = 9;
inline constexpr uint32_t UMIDNumber = 10;       // package UID
inline constexpr uint32_t EditUnits = 11;        // index table, edit rate
inline constexpr uint32_t BytesPerSecond = 12;
inline constexpr uint32_t DeviceId = 13;
inline constexpr uint32_t TrackEditRate = 14;
inline constexpr uint32_t Duration = 15;         // structural component duration
}  // namespace MXFAttribute

class MXFKeyDirectory {
 public:
  // A new key for the attribute; an empty key (number 0) for unknown numbers.
  static MXFKey keyForAttribute(uint32_t attribute);

  // Key groups, each a new list in this order.
  static QList<MXFKey> booleanKeys();           // 3
  static QList<MXFKey> keysWithAsciiHex();      // 6, 7, 8
  static QList<MXFKey> keysWithHexValues();     // 10, 6, 7, 8
  static QList<MXFKey> keysWithNonHexValues();  // 1, 3
  static QList<MXFKey> keysWithValues();        // 10, 6, 7, 8, 1, 3
};
