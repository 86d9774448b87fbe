#pragma once

// Byte and number conversions used by the MXF header reader. Numbers are
// doubles, exact below 2^53, as the metadata shows them.

#include <QByteArrayView>
#include <QString>

#include <optional>

class ConversionUtilities {
 public:
  // Lower-case hexadecimal, two digits per byte, no separators.
  static QString dataToString(QByteArrayView bytes);
  // Each hex digit as four binary digits, leading "0" digits skipped
  // ("001A" gives "00011010", "0000" gives ""); none for a non-hex character.
  static std::optional<QString> hexToBinary(const QString& text);
  // Binary digits as an unsigned number (empty text gives 0); none for any
  // character other than "0" and "1".
  static std::optional<double> binaryToNumber(const QString& text);
  // Binary digits of the number (negative counts as 0), left-padded with "0"
  // to at least minimumLength.
  static QString numberToBinary(double number, int minimumLength);
  static QString numberToBinary(double number) { return numberToBinary(number, 1); }
  // The bytes as an unsigned big-endian number.
  static double dataToNumber(QByteArrayView bytes);
  // Pairs of hex digits as character codes; a text of odd length, or one that
  // is not hex, comes back unchanged. Code 0 (the high byte of the UTF-16
  // identification texts) is left out so the text reads plainly.
  static QString textFromAsciiHexString(const QString& text);
  static QString textFromAsciiData(QByteArrayView bytes);
  // "HH:MM:S.ss" (3725.5 gives "01:02:5.50"); "N/A" for a negative or
  // non-finite number.
  static QString secondsToHoursMinutesSeconds(double seconds);

  // Each character code as "%x" without padding.
  static QString stringToHex(const QString& text);
  // Pairs of hex digits decoded as ASCII; a pair that is not hex ends the text.
  static QString stringFromHex(const QString& text);
  // Each character code as "%d".
  static QString stringToAscii(const QString& text);
  static QString validHexCharacters();  // "0123456789ABCDEFabcdef"

  // The decimal text of a number read from bytes: whole numbers without a
  // fraction ("1800"), others as printed with "%g" precision 17.
  static QString numberText(double number);
};
