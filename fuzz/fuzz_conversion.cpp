// ConversionUtilities: the text and byte conversions applied to header values.
#include "formats/ConversionUtilities.h"
#include "FuzzSupport.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArrayView view(reinterpret_cast<const char*>(data), qsizetype(size));
  const QString text = fuzzsupport::text(data, size);
  (void)ConversionUtilities::dataToString(view);
  (void)ConversionUtilities::dataToNumber(view);
  (void)ConversionUtilities::textFromAsciiData(view);
  if (const std::optional<QString> binary = ConversionUtilities::hexToBinary(text)) {
    if (const std::optional<double> number = ConversionUtilities::binaryToNumber(*binary)) {
      (void)ConversionUtilities::numberToBinary(*number, int(size % 80));
      (void)ConversionUtilities::secondsToHoursMinutesSeconds(*number);
      (void)ConversionUtilities::numberText(*number);
    }
  }
  (void)ConversionUtilities::binaryToNumber(text);
  (void)ConversionUtilities::textFromAsciiHexString(text);
  (void)ConversionUtilities::stringFromHex(text);
  (void)ConversionUtilities::stringToHex(text);
  (void)ConversionUtilities::stringToAscii(text);
  if (size >= 8) {
    double number;
    memcpy(&number, data, sizeof number);
    (void)ConversionUtilities::numberToBinary(number, int(data[0]));
    (void)ConversionUtilities::secondsToHoursMinutesSeconds(number);
    (void)ConversionUtilities::numberText(number);
  }
  return 0;
}
