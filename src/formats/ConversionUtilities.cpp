#include "formats/ConversionUtilities.h"

#include <cmath>

namespace {

int hexDigitValue(QChar c) {
  const char16_t u = c.unicode();
  if (u >= u'0' && u <= u'9') return u - u'0';
  if (u >= u'a' && u <= u'f') return u - u'a' + 10;
  if (u >= u'A' && u <= u'F') return u - u'A' + 10;
  return -1;
}

}  // namespace

QString ConversionUtilities::dataToString(QByteArrayView bytes) {
  return QString::fromLatin1(bytes.toByteArray().toHex());
}

std::optional<QString> ConversionUtilities::hexToBinary(const QString& text) {
  QString binary;
  binary.reserve(text.size() * 4);
  bool seenNonZero = false;
  for (QChar c : text) {
    const int value = hexDigitValue(c);
    if (value < 0) return std::nullopt;
    if (value == 0 && !seenNonZero) continue;
    seenNonZero = true;
    for (int bit = 3; bit >= 0; --bit) binary.append((value >> bit) & 1 ? u'1' : u'0');
  }
  return binary;
}

std::optional<double> ConversionUtilities::binaryToNumber(const QString& text) {
  double number = 0;
  for (QChar c : text) {
    if (c != u'0' && c != u'1') return std::nullopt;
    number = number * 2 + (c == u'1' ? 1 : 0);
  }
  return number;
}

QString ConversionUtilities::numberToBinary(double number, int minimumLength) {
  QString digits;
  double rest = std::isfinite(number) && number > 0 ? std::floor(number) : 0;
  while (rest >= 1) {
    const double half = std::floor(rest / 2);
    digits.prepend(rest - half * 2 >= 1 ? u'1' : u'0');
    rest = half;
  }
  if (digits.isEmpty()) digits = QStringLiteral("0");
  while (digits.size() < minimumLength) digits.prepend(u'0');
  return digits;
}

double ConversionUtilities::dataToNumber(QByteArrayView bytes) {
  // hexToBinary of hex text and binaryToNumber of binary text cannot fail.
  return binaryToNumber(hexToBinary(dataToString(bytes)).value_or(QString())).value_or(0);
}

QString ConversionUtilities::textFromAsciiHexString(const QString& text) {
  if (text.size() % 2 != 0) return text;
  QString result;
  result.reserve(text.size() / 2);
  for (qsizetype i = 0; i < text.size(); i += 2) {
    const int high = hexDigitValue(text.at(i));
    const int low = hexDigitValue(text.at(i + 1));
    if (high < 0 || low < 0) return text;
    const int code = high * 16 + low;
    if (code != 0) result.append(QChar(code));
  }
  return result;
}

QString ConversionUtilities::textFromAsciiData(QByteArrayView bytes) {
  return textFromAsciiHexString(dataToString(bytes));
}

QString ConversionUtilities::secondsToHoursMinutesSeconds(double seconds) {
  if (!std::isfinite(seconds) || seconds < 0) return QStringLiteral("N/A");
  const double hours = std::floor(seconds / 3600);
  double rest = seconds - hours * 3600;
  const double minutes = std::floor(rest / 60);
  rest -= minutes * 60;
  const auto field = [](double value) {
    return value < 10 ? QStringLiteral("0%1").arg(value, 0, 'f', 0) : QString::number(value, 'f', 0);
  };
  return QStringLiteral("%1:%2:%3").arg(field(hours), field(minutes), QString::asprintf("%.2lf", rest));
}

QString ConversionUtilities::stringToHex(const QString& text) {
  QString result;
  for (QChar c : text) result += QString::number(c.unicode(), 16);
  return result;
}

QString ConversionUtilities::stringFromHex(const QString& text) {
  QString result;
  for (qsizetype i = 0; i + 1 < text.size(); i += 2) {
    const int high = hexDigitValue(text.at(i));
    const int low = hexDigitValue(text.at(i + 1));
    if (high < 0 || low < 0) break;
    result.append(QChar(high * 16 + low));
  }
  return result;
}

QString ConversionUtilities::stringToAscii(const QString& text) {
  QString result;
  for (QChar c : text) result += QString::number(c.unicode());
  return result;
}

QString ConversionUtilities::validHexCharacters() { return QStringLiteral("0123456789ABCDEFabcdef"); }

QString ConversionUtilities::numberText(double number) {
  if (std::isfinite(number) && number == std::floor(number) && std::fabs(number) < 1e21) {
    return QString::number(number, 'f', 0);
  }
  return QString::number(number, 'g', 17);
}
