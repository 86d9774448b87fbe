// Byte and number conversions of the MXF header reader.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "formats/ConversionUtilities.h"
#include "support/QtPrinters.h"

namespace {

TEST(MXFConversion, HexToBinarySkipsLeadingZeroDigitsOnly) {
  struct Case {
    const char* hex;
    std::optional<QString> binary;
  };
  for (const Case& c : {Case{"001A", QStringLiteral("00011010")}, Case{"0000", QString()},
                        Case{"", QString()}, Case{"F", QStringLiteral("1111")},
                        Case{"a0", QStringLiteral("10100000")}, Case{"0g", std::nullopt},
                        Case{"1 2", std::nullopt}, Case{"-1", std::nullopt}}) {
    EXPECT_EQ(ConversionUtilities::hexToBinary(QString::fromLatin1(c.hex)), c.binary) << c.hex;
  }
}

TEST(MXFConversion, BinaryToNumberReadsUnsignedDigits) {
  EXPECT_EQ(ConversionUtilities::binaryToNumber(QString()), 0.0);
  EXPECT_EQ(ConversionUtilities::binaryToNumber(QStringLiteral("00011010")), 26.0);
  EXPECT_EQ(ConversionUtilities::binaryToNumber(QString(53, u'1')), 9007199254740991.0);  // 2^53 - 1, exact
  EXPECT_FALSE(ConversionUtilities::binaryToNumber(QStringLiteral("102")));
  EXPECT_FALSE(ConversionUtilities::binaryToNumber(QStringLiteral("1 0")));
}

TEST(MXFConversion, NumberToBinaryPadsToTheMinimumLength) {
  struct Case {
    double number;
    int length;
    const char* binary;
  };
  for (const Case& c : {Case{0, 1, "0"}, Case{5, 1, "101"}, Case{5, 8, "00000101"}, Case{-3, 4, "0000"},
                        Case{255, 2, "11111111"}, Case{std::nan(""), 1, "0"}}) {
    EXPECT_EQ(ConversionUtilities::numberToBinary(c.number, c.length), QString::fromLatin1(c.binary)) << c.number;
  }
  EXPECT_EQ(ConversionUtilities::numberToBinary(6), QStringLiteral("110"));
}

TEST(MXFConversion, DataIsABigEndianNumber) {
  EXPECT_EQ(ConversionUtilities::dataToString(QByteArray::fromHex("0aFF10")), QStringLiteral("0aff10"));
  EXPECT_EQ(ConversionUtilities::dataToNumber(QByteArray::fromHex("0000000000000708")), 1800.0);
  EXPECT_EQ(ConversionUtilities::dataToNumber(QByteArray::fromHex("00000000")), 0.0);
  EXPECT_EQ(ConversionUtilities::dataToNumber(QByteArray()), 0.0);
  EXPECT_EQ(ConversionUtilities::numberText(ConversionUtilities::dataToNumber(QByteArray::fromHex("00000000000384f6"))),
            QStringLiteral("230646"));
}

TEST(MXFConversion, AsciiHexBecomesTextAndOddTextComesBack) {
  // The identification set's UTF-16 texts: the 0 high bytes do not show.
  EXPECT_EQ(ConversionUtilities::textFromAsciiHexString(QStringLiteral("00430061006e006f")), QStringLiteral("Cano"));
  EXPECT_EQ(ConversionUtilities::textFromAsciiHexString(QStringLiteral("414243")), QStringLiteral("ABC"));
  EXPECT_EQ(ConversionUtilities::textFromAsciiHexString(QStringLiteral("414")), QStringLiteral("414"));
  EXPECT_EQ(ConversionUtilities::textFromAsciiHexString(QStringLiteral("4x")), QStringLiteral("4x"));
  EXPECT_EQ(ConversionUtilities::textFromAsciiData(QByteArray("Sony")), QStringLiteral("Sony"));
}

TEST(MXFConversion, SecondsAsHoursMinutesSeconds) {
  struct Case {
    double seconds;
    const char* text;
  };
  for (const Case& c : {Case{3725.5, "01:02:5.50"}, Case{1800 * 1001.0 / 30000.0, "00:01:0.06"}, Case{0, "00:00:0.00"},
                        Case{36000, "10:00:0.00"}, Case{-1, "N/A"},
                        Case{std::numeric_limits<double>::infinity(), "N/A"}, Case{std::nan(""), "N/A"}}) {
    EXPECT_EQ(ConversionUtilities::secondsToHoursMinutesSeconds(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
  }
}

TEST(MXFConversion, CharacterCodeTexts) {
  EXPECT_EQ(ConversionUtilities::stringToHex(QStringLiteral("A\n")), QStringLiteral("41a"));
  EXPECT_EQ(ConversionUtilities::stringFromHex(QStringLiteral("4142")), QStringLiteral("AB"));
  EXPECT_EQ(ConversionUtilities::stringFromHex(QStringLiteral("414")), QStringLiteral("A"));
  EXPECT_EQ(ConversionUtilities::stringToAscii(QStringLiteral("AB")), QStringLiteral("6566"));
  EXPECT_EQ(ConversionUtilities::validHexCharacters(), QStringLiteral("0123456789ABCDEFabcdef"));
}

}  // namespace
