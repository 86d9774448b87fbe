// Frame-rate codes: the VideoFrameRate table, the older MovieRateDefinition
// codes and every conversion between numbers, texts and codes. All of it is
// data; the functions only look rows up.

#include <array>
#include <cstddef>
#include <string_view>

#include "timecode/TimecodeUtilities.h"

namespace {

struct VideoFrameRateRow {
  double fieldRate;  // view type 0
  double frameRate;  // view type 1: differs only for the interlaced codes
  bool dropFrame;
  bool interlaced;
  bool pal;
  uint32_t dropPartner;
  uint32_t nonDropPartner;
  uint32_t progressiveEquivalent;
  uint32_t interlacedEquivalent;
  uint32_t palEquivalent;
};

// Indexed by code. The rates are the written decimals (29.97, not 30000/1001):
// every comparison and division downstream uses exactly these doubles.
// Codes 2 and 3 share 25: 2 is the one PAL code, 3 the progressive 25 whose
// interlaced twin is 4.
// clang-format off
constexpr std::array<VideoFrameRateRow, 11> kVideoFrameRates = {{
    // field   frame   drop   interl. PAL     drop  non-drop  progr.  interl.  PAL  equivalents
    {24.0,     24.0,   false, false,  false,  1,    0,        0,      10,      2},   // 0  VideoFrameRate24
    {23.976,   23.976, true,  false,  false,  1,    0,        1,      10,      2},   // 1  VideoFrameRate23_976
    {25.0,     25.0,   false, false,  true,   2,    2,        2,      10,      2},   // 2  VideoFrameRatePAL
    {25.0,     25.0,   false, false,  false,  3,    3,        3,      4,       10},  // 3  VideoFrameRate25
    {50.0,     25.0,   false, true,   false,  4,    4,        3,      4,       10},  // 4  VideoFrameRate50i
    {29.97,    29.97,  true,  false,  false,  5,    6,        5,      7,       10},  // 5  VideoFrameRate29_97
    {30.0,     30.0,   false, false,  false,  5,    6,        6,      10,      10},  // 6  VideoFrameRate30
    {59.94,    29.97,  true,  true,   false,  7,    9,        5,      7,       10},  // 7  VideoFrameRate59_94i
    {50.0,     50.0,   false, false,  false,  8,    8,        8,      10,      10},  // 8  VideoFrameRate50
    {60.0,     60.0,   false, false,  false,  7,    9,        9,      10,      10},  // 9  VideoFrameRate60
    {0.0,      0.0,    false, false,  false,  10,   10,       10,     10,      10},  // 10 VideoFrameRateUndefined
}};
// clang-format on

// Codes 0..9; 10 is not a defined rate.
constexpr uint32_t kDefinedVideoFrameRateCount = 10;

// A code outside the table: no rate, no flags; the partner and progressive
// maps leave it unchanged, the interlaced and PAL maps answer "no match".
const VideoFrameRateRow* videoFrameRateRow(VideoFrameRate rate) {
  return rate < kVideoFrameRates.size() ? &kVideoFrameRates[rate] : nullptr;
}

using CodeColumn = uint32_t VideoFrameRateRow::*;

VideoFrameRate mappedOrSelf(VideoFrameRate rate, CodeColumn column) {
  const VideoFrameRateRow* row = videoFrameRateRow(rate);
  return row ? VideoFrameRate(row->*column) : rate;
}

VideoFrameRate mappedOrUndefined(VideoFrameRate rate, CodeColumn column) {
  const VideoFrameRateRow* row = videoFrameRateRow(rate);
  return row ? VideoFrameRate(row->*column) : VideoFrameRateUndefined;
}

// Defined codes whose flag (a row member) equals want, in code order.
QList<VideoFrameRate> definedRatesWhere(bool VideoFrameRateRow::*flag, bool want) {
  QList<VideoFrameRate> list;
  for (uint32_t code = 0; code < kDefinedVideoFrameRateCount; ++code)
    if (kVideoFrameRates[code].*flag == want) list.append(VideoFrameRate(code));
  return list;
}

bool definedRateHas(VideoFrameRate rate, bool VideoFrameRateRow::*flag) {
  return rate < kDefinedVideoFrameRateCount && kVideoFrameRates[rate].*flag;
}

// Rate number to code. The tests run in order and the first that holds
// decides: r (the two-decimal value) against the exact constant, or the
// unrounded argument strictly inside the window (catches 29.97002997 and kin).
struct NumericRateRow {
  double rounded;
  double windowLow;  // 0, 0: no window
  double windowHigh;
  VideoFrameRate progressive;  // frameRateForDouble, and scan types other than 1
  VideoFrameRate interlaced;   // videoFrameRateFromNumericRate with scan type 1
};

constexpr std::array<NumericRateRow, 8> kNumericRates = {{
    {60.0, 0.0, 0.0, VideoFrameRate60, VideoFrameRate59_94i},
    {59.94, 59.93, 59.95, VideoFrameRate59_94i, VideoFrameRate59_94i},
    {50.0, 0.0, 0.0, VideoFrameRate50, VideoFrameRate50i},
    {30.0, 0.0, 0.0, VideoFrameRate30, VideoFrameRate30},
    {29.97, 29.96, 29.98, VideoFrameRate29_97, VideoFrameRate29_97},
    {25.0, 0.0, 0.0, VideoFrameRate25, VideoFrameRate25},  // never the PAL code 2
    {24.0, 0.0, 0.0, VideoFrameRate24, VideoFrameRate24},
    {23.98, 23.97, 23.99, VideoFrameRate23_976, VideoFrameRate23_976},
}};

const NumericRateRow* numericRateRow(double rounded, double unrounded) {
  for (const NumericRateRow& row : kNumericRates) {
    if (rounded == row.rounded) return &row;
    if (row.windowLow != row.windowHigh && unrounded > row.windowLow && unrounded < row.windowHigh) return &row;
  }
  return nullptr;
}

// Description text to code: only the first two characters of the trimmed
// text count ("59.94" and "5994" both give 7).
struct PrefixRow {
  char first;
  char second;
  VideoFrameRate rate;
};

constexpr std::array<PrefixRow, 8> kDescriptionPrefixes = {{
    {'6', '0', VideoFrameRate60},
    {'5', '9', VideoFrameRate59_94i},
    {'5', '0', VideoFrameRate50},
    {'3', '0', VideoFrameRate30},
    {'2', '9', VideoFrameRate29_97},
    {'2', '5', VideoFrameRate25},
    {'2', '4', VideoFrameRate24},
    {'2', '3', VideoFrameRate23_976},
}};

// The older codes 100..113.
struct MovieRateRow {
  MovieRateDefinition code;
  VideoFrameRate videoFrameRate;  // convertOldFrameRateDefinition
  int32_t numeric;                // nominal whole rate, frames or fields per second
  const char* text;               // the rate written without a point
};

constexpr std::array<MovieRateRow, 14> kMovieRates = {{
    {100, VideoFrameRate29_97, 30, "2997"},  // 29.97 drop frame
    {101, VideoFrameRate30, 30, "2997"},     // 29.97 non-drop frame
    {102, VideoFrameRatePAL, 25, "25"},
    {103, VideoFrameRate24, 24, "24"},
    {104, VideoFrameRate59_94i, 60, "5994"},
    {105, VideoFrameRate50, 50, "50"},
    {106, VideoFrameRateUndefined, 30, "30"},
    {107, VideoFrameRateUndefined, 30, "30"},  // no match
    {108, VideoFrameRate59_94i, 60, "5994"},
    {109, VideoFrameRate50i, 50, "25"},  // 50 fields of 25 frames
    {110, VideoFrameRate30, 30, "30"},   // the default
    {111, VideoFrameRate25, 30, "30"},
    {112, VideoFrameRate24, 24, "30"},
    {113, VideoFrameRate60, 60, "30"},
}};

// Looked up by code - 100.
constexpr bool movieRatesAreContiguous() {
  for (std::size_t i = 0; i < kMovieRates.size(); ++i)
    if (kMovieRates[i].code != kMovieRates.front().code + MovieRateDefinition(i)) return false;
  return true;
}
static_assert(movieRatesAreContiguous());

constexpr MovieRateRow kUnknownMovieRate = {107, VideoFrameRateUndefined, 30, "30"};
constexpr MovieRateDefinition kNoMovieRate = 107;

const MovieRateRow& movieRateRow(MovieRateDefinition code) {
  const MovieRateDefinition first = kMovieRates.front().code;
  if (code < first || code - first >= MovieRateDefinition(kMovieRates.size())) return kUnknownMovieRate;
  return kMovieRates[std::size_t(code - first)];
}

// The order decides convertVideoFrameRateDefinitionToOld: the first code that
// converts to the asked VideoFrameRate wins (103 before 112, 101 before 110).
constexpr std::array<MovieRateDefinition, 13> kOldFrameRates = {100, 101, 102, 103, 106, 104, 105,
                                                                108, 109, 110, 111, 112, 113};
constexpr std::array<MovieRateDefinition, 7> kMovieRatesList = {101, 100, 110, 102, 103, 104, 105};

// movieRateFromNumber: the first two characters of the number's decimal text.
struct NumberPrefixRow {
  std::string_view prefix;
  MovieRateDefinition code;
};

constexpr std::array<NumberPrefixRow, 6> kNumberPrefixes = {{
    {"29", 101},
    {"23", 103},
    {"24", 103},
    {"25", 102},
    {"50", 105},
    {"59", 104},
}};

// movieRateFromString: substrings searched in this order; the first found
// decides, so "2500" is 25 (the "25" test comes before "50").
struct SubstringRow {
  QLatin1StringView text;
  MovieRateDefinition dropCode;
  MovieRateDefinition nonDropCode;
};

const std::array<SubstringRow, 9> kRateSubstrings = {{
    {QLatin1StringView("29.97"), 100, 101},
    {QLatin1StringView("2997"), 100, 101},
    {QLatin1StringView("24"), 103, 103},
    {QLatin1StringView("23"), 103, 103},
    {QLatin1StringView("25"), 102, 102},
    {QLatin1StringView("30"), 110, 110},
    {QLatin1StringView("50"), 105, 105},
    {QLatin1StringView("5994"), 104, 104},
    {QLatin1StringView("59.94"), 104, 104},
}};

template <typename T, std::size_t N>
QList<T> toList(const std::array<T, N>& array) {
  return QList<T>(array.begin(), array.end());
}

}  // namespace

// ---- Numbers and texts to codes ----

VideoFrameRate TimecodeUtilities::frameRateForDouble(double rate) {
  const NumericRateRow* row = numericRateRow(roundedToTwoDecimals(rate), rate);
  return row ? row->progressive : VideoFrameRateUndefined;
}

VideoFrameRate TimecodeUtilities::videoFrameRateFromNumericRate(double rate, ScanType scanType) {
  const NumericRateRow* row = numericRateRow(roundedToTwoDecimals(rate), rate);
  if (!row) return VideoFrameRateUndefined;
  return scanType == 1 ? row->interlaced : row->progressive;
}

VideoFrameRate TimecodeUtilities::videoFrameRateFromFrameRateDescription(const QString& description) {
  const QString trimmed = description.trimmed();
  if (trimmed.size() <= 1) return VideoFrameRateUndefined;
  for (const PrefixRow& row : kDescriptionPrefixes)
    if (trimmed.at(0) == QLatin1Char(row.first) && trimmed.at(1) == QLatin1Char(row.second)) return row.rate;
  return VideoFrameRateUndefined;
}

VideoFrameRate TimecodeUtilities::videoFrameRateFromFrameRateDescription(const QString& description,
                                                                         ScanType scanType) {
  const VideoFrameRate rate = videoFrameRateFromFrameRateDescription(description);
  if (rate == VideoFrameRateUndefined) return rate;
  if (scanType == 0 && videoFrameRateIsInterlaced(rate)) return progressiveEquivalentForVideoFrameRate(rate);
  if (scanType == 1 && videoFrameRateIsProgressive(rate)) return interlacedEquivalentForVideoFrameRate(rate);
  return rate;
}

// ---- Properties of a code ----

bool TimecodeUtilities::frameRateIsDrop(VideoFrameRate rate) { return videoFrameRateIsDropFrame(rate); }

bool TimecodeUtilities::videoFrameRateIsDropFrame(VideoFrameRate rate) {
  return definedRateHas(rate, &VideoFrameRateRow::dropFrame);
}

bool TimecodeUtilities::videoFrameRateIsInterlaced(VideoFrameRate rate) {
  return definedRateHas(rate, &VideoFrameRateRow::interlaced);
}

bool TimecodeUtilities::videoFrameRateIsProgressive(VideoFrameRate rate) {
  return rate < kDefinedVideoFrameRateCount && !kVideoFrameRates[rate].interlaced;
}

VideoFrameRate TimecodeUtilities::dropFrameRateForNonDropFrameRate(VideoFrameRate rate) {
  return mappedOrSelf(rate, &VideoFrameRateRow::dropPartner);
}

VideoFrameRate TimecodeUtilities::nonDropFrameRateForDropFrameRate(VideoFrameRate rate) {
  return mappedOrSelf(rate, &VideoFrameRateRow::nonDropPartner);
}

VideoFrameRate TimecodeUtilities::progressiveEquivalentForVideoFrameRate(VideoFrameRate rate) {
  return mappedOrSelf(rate, &VideoFrameRateRow::progressiveEquivalent);
}

VideoFrameRate TimecodeUtilities::interlacedEquivalentForVideoFrameRate(VideoFrameRate rate) {
  return mappedOrUndefined(rate, &VideoFrameRateRow::interlacedEquivalent);
}

VideoFrameRate TimecodeUtilities::palEquivalentForVideoFrameRate(VideoFrameRate rate) {
  return mappedOrUndefined(rate, &VideoFrameRateRow::palEquivalent);
}

VideoFrameRate TimecodeUtilities::videoFrameRateEquivalentForFrameRate(VideoFrameRate rate, ViewType basedOnViewType) {
  if (basedOnViewType == 1 && videoFrameRateIsInterlaced(rate)) return progressiveEquivalentForVideoFrameRate(rate);
  return rate;
}

double TimecodeUtilities::numericRateForVideoFrameRate(VideoFrameRate rate) {
  return numericRateForVideoFrameRate(rate, 0);
}

double TimecodeUtilities::numericRateForVideoFrameRate(VideoFrameRate rate, ViewType viewType) {
  if (rate >= kDefinedVideoFrameRateCount) return 0.0;
  return viewType == 1 ? kVideoFrameRates[rate].frameRate : kVideoFrameRates[rate].fieldRate;
}

// ---- Code lists (new lists on every call) ----

QList<VideoFrameRate> TimecodeUtilities::allDefinedVideoFrameRates() {
  QList<VideoFrameRate> list;
  for (uint32_t code = 0; code < kDefinedVideoFrameRateCount; ++code) list.append(VideoFrameRate(code));
  return list;
}

QList<VideoFrameRate> TimecodeUtilities::dropFrameVideoFrameRates() {
  return definedRatesWhere(&VideoFrameRateRow::dropFrame, true);
}

QList<VideoFrameRate> TimecodeUtilities::nonDropFrameVideoFrameRates() {
  return definedRatesWhere(&VideoFrameRateRow::dropFrame, false);
}

QList<VideoFrameRate> TimecodeUtilities::interlacedVideoFrameRates() {
  return definedRatesWhere(&VideoFrameRateRow::interlaced, true);
}

QList<VideoFrameRate> TimecodeUtilities::progressiveVideoFrameRates() {
  return definedRatesWhere(&VideoFrameRateRow::interlaced, false);
}

QList<VideoFrameRate> TimecodeUtilities::palVideoFrameRates() {
  return definedRatesWhere(&VideoFrameRateRow::pal, true);
}

// ---- MovieRateDefinition ----

QList<MovieRateDefinition> TimecodeUtilities::allDefinedMovieRates() { return toList(kMovieRatesList); }

QList<MovieRateDefinition> TimecodeUtilities::allDefinedOldFrameRates() { return toList(kOldFrameRates); }

VideoFrameRate TimecodeUtilities::convertOldFrameRateDefinition(MovieRateDefinition definition) {
  return movieRateRow(definition).videoFrameRate;
}

MovieRateDefinition TimecodeUtilities::convertVideoFrameRateDefinitionToOld(VideoFrameRate rate) {
  for (MovieRateDefinition code : kOldFrameRates)
    if (convertOldFrameRateDefinition(code) == rate) return code;
  return kNoMovieRate;
}

int32_t TimecodeUtilities::numericMovieRateFromRateDefinitions(MovieRateDefinition definition) {
  return movieRateRow(definition).numeric;
}

QString TimecodeUtilities::movieRateFromRateDefinition(MovieRateDefinition definition) {
  return QString::fromLatin1(movieRateRow(definition).text);
}

MovieRateDefinition TimecodeUtilities::movieRateFromNumber(const QVariant& number) {
  const QString text = number.toString();
  if (text.size() < 2) return kNoMovieRate;
  for (const NumberPrefixRow& row : kNumberPrefixes)
    if (text.at(0) == QLatin1Char(row.prefix[0]) && text.at(1) == QLatin1Char(row.prefix[1])) return row.code;
  return kNoMovieRate;
}

MovieRateDefinition TimecodeUtilities::movieRateFromString(const QString& text, bool withDropFrame) {
  for (const SubstringRow& row : kRateSubstrings)
    if (text.contains(row.text)) return withDropFrame ? row.dropCode : row.nonDropCode;
  return kNoMovieRate;
}
