// QuickTime timecode vocabulary: definitions from rate codes, the bytes of a
// timecode sample description and sample, frame numbers, and the track
// header fix-ups, all on values and bytes (no files).

extern "C" {
#include <libavutil/timecode.h>
}

#include <gtest/gtest.h>

#include "base/BoundedByteWriter.h"
#include "tracks/BRNQuickTimeUtility32.h"

namespace {

using Q = BRNQuickTimeUtility32;

// Scale over duration is the rate, 2997 / 100 = 29.97, while frames is the whole number that
// labels count up to. The flag is set for codes 1, 5 and 7. An unknown code gives scale 0 and
// frames 0 but keeps duration 100, so the duration alone does not tell a usable definition.
TEST(QuickTimeDefinitions, FromVideoFrameRateCodes) {
  struct Case {
    uint32_t code;
    TimeCodeDef definition;  // flags, scale, duration, frames
  };
  const Case cases[] = {
      {0, {0, 2400, 100, 24}}, {1, {1, 2398, 100, 24}}, {2, {0, 2500, 100, 25}}, {3, {0, 2500, 100, 25}},
      {4, {0, 5000, 100, 25}},  // 50 fields, half as many frames
      {5, {1, 2997, 100, 30}}, {6, {0, 3000, 100, 30}},
      {7, {1, 5994, 100, 30}}, {8, {0, 5000, 100, 50}}, {9, {0, 6000, 100, 60}},
      {10, {0, 0, 100, 0}},    {99, {0, 0, 100, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(Q::timecodeDefinitionFromVideoFrameRate(c.code), c.definition) << c.code;
  // Code 7 is 59.94 fields a second, but two fields share a label, so it counts 30 while its scale
  // stays 5994.
  EXPECT_EQ(Q::frameCountFromVideoFrameRate(7), 30);
  EXPECT_EQ(Q::timeScaleForVideoFrameRate(7), 5994);
  EXPECT_EQ(Q::timeScaleForVideoFrameRate(10), 0);
}

// Both functions take a rate code and agree on most rows, but not on 110, 112 and 113: "made"
// gives 2997 for all three, "found" gives 3000, 2398 and 6000. They are not interchangeable.
TEST(QuickTimeDefinitions, FromMovieRateDefinitionsBothWays) {
  struct Case {
    MovieRateDefinition code;
    TimeCodeDef made;   // timeCodeDefinitionFromRate
    TimeCodeDef found;  // findTimeCodeDefinitionFromRate
  };
  // The fallback of both functions for codes they do not know, here 0 and -5.
  const TimeCodeDef df2997{1, 2997, 100, 30};
  const Case cases[] = {
      {100, df2997, df2997},
      {101, {0, 2997, 100, 30}, {0, 2997, 100, 30}},
      {102, {0, 2500, 100, 25}, {0, 2500, 100, 25}},
      {103, {0, 2400, 100, 24}, {0, 2400, 100, 24}},
      {104, {0, 5994, 100, 60}, {0, 5994, 100, 60}},
      {105, {0, 5000, 100, 50}, {0, 5000, 100, 50}},
      {106, df2997, df2997},
      {107, df2997, df2997},
      {108, {0, 5994, 100, 30}, {0, 5994, 100, 30}},
      {109, {1, 2500, 100, 25}, {1, 2500, 100, 25}},
      {110, {0, 2997, 100, 30}, {0, 3000, 100, 30}},
      {111, {0, 2500, 100, 25}, {0, 2500, 100, 25}},
      {112, df2997, {0, 2398, 100, 24}},
      {113, df2997, {0, 6000, 100, 60}},
      {0, df2997, df2997},
      {-5, df2997, df2997},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Q::timeCodeDefinitionFromRate(c.code), c.made) << c.code;
    EXPECT_EQ(Q::findTimeCodeDefinitionFromRate(c.code), c.found) << c.code;
  }
}

// The way back is not a full inverse. 110 is found as 3000/100 with 30 frames, and that reads back
// as 101, which is also the answer for anything unrecognized. Scale, frame count and flag all
// matter: 5994 is 104 with 60 frames, 108 with 30 and 101 with 24, and the flag alone separates
// 109 from 102.
TEST(QuickTimeDefinitions, ReadingADefinitionBackGivesItsRateCode) {
  struct Case {
    TimeCodeDef definition;
    MovieRateDefinition rate;
  };
  const Case cases[] = {
      {{1, 2500, 100, 25}, 109}, {{0, 2500, 100, 25}, 102}, {{0, 3000, 100, 30}, 101},
      {{0, 5994, 100, 60}, 104}, {{0, 5994, 100, 30}, 108}, {{0, 5994, 100, 24}, 101},
      {{0, 6000, 100, 60}, 113}, {{0, 5000, 100, 50}, 105}, {{0, 5000, 100, 25}, 101},
      {{1, 2997, 100, 30}, 100}, {{0, 2997, 100, 30}, 101}, {{0, 2500, 100, 24}, 101},
      {{0, 2400, 100, 24}, 103}, {{0, 2398, 100, 24}, 112}, {{0, 2397, 100, 24}, 112},
      {{0, 30000, 1001, 30}, 101},  // the scale the ffmpeg tool writes reads as none of the above
      {{0, 0, 0, 0}, 101},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Q::findTimeCodeRateDefinitionFromTimecodeDef(c.definition), c.rate)
        << c.definition.fTimeScale << "/" << int(c.definition.numFrames) << " flags " << c.definition.flags;
  QTTrack track;
  EXPECT_EQ(Q::timecodeRateDefinitionForTrack(track), 101);  // no definition
  // The track holds its own definition type, with the fields in the same order as TimeCodeDef.
  track.timecodeDefinition = QTTimecodeDefinition{1, 2500, 100, 25};
  EXPECT_EQ(Q::timecodeRateDefinitionForTrack(track), 109);
}

TEST(QuickTimeDefinitions, RateHelpers) {
  // Runs one code past each end of 100 to 113, so the neighbours are shown to be neither drop nor
  // NTSC.
  for (MovieRateDefinition rate = 99; rate <= 114; ++rate) {
    // Only 100 counts as drop here, although the definitions made for 106, 107 and 109 carry the
    // flag as well.
    EXPECT_EQ(QuickTimeUtilities::isTimeCodeRateDrop(rate), rate == 100) << rate;
    // 106 and 107 are not NTSC by this helper, even though their rate string is "2997".
    const bool ntsc = rate == 100 || rate == 101 || rate == 104 || rate == 108 || rate == 112;
    EXPECT_EQ(QuickTimeUtilities::isTimeCodeRateNTSC(rate), ntsc) << rate;
  }
  // The strings are the rate times 100 without a decimal point. Codes without a string of their
  // own, such as 0, answer "2997".
  const struct {
    MovieRateDefinition rate;
    const char* text;
  } strings[] = {{100, "2997"}, {101, "2997"}, {102, "2500"}, {111, "2500"}, {103, "2400"}, {104, "5994"},
                 {108, "5994"}, {105, "5000"}, {109, "5000"}, {110, "3000"}, {112, "2398"}, {113, "6000"},
                 {106, "2997"}, {107, "2997"}, {0, "2997"}};
  for (const auto& s : strings)
    EXPECT_EQ(QuickTimeUtilities::frameRateStringFromTimeCodeRate(s.rate), QString::fromLatin1(s.text)) << s.rate;
  // The decimal point is not needed: "5994" and even a bare "59" count as NTSC. The one-character
  // and empty texts check that short input is answered with false.
  const struct {
    const char* text;
    bool ntsc;
  } texts[] = {{"29.97", true}, {"23.976", true}, {"5994", true}, {"30", false}, {"2", false}, {"", false},
               {"25", false}, {"59", true}};
  for (const auto& t : texts) EXPECT_EQ(QuickTimeUtilities::isFrameRateNTSC(QString::fromLatin1(t.text)), t.ntsc) << t.text;
}

// The longer side becomes 192 and the other follows in proportion: 1920x1080 is scaled by 0.1 to
// 192x108. Small images are enlarged, 96x48 by 2. A zero on either side gives 0x0, since there is
// no proportion to keep.
TEST(QuickTimeDefinitions, ThumbnailSizeFitsWithin192) {
  const struct {
    QSizeF in;
    QSizeF out;
  } cases[] = {{{1920, 1080}, {192, 108}}, {{1080, 1920}, {108, 192}}, {{500, 500}, {192, 192}},
               {{96, 48}, {192, 96}},      {{0, 0}, {0, 0}},           {{0, 100}, {0, 0}},
               {{100, 0}, {0, 0}}};
  for (const auto& c : cases)
    EXPECT_EQ(QuickTimeUtilities::thumbnailSizeForImageSize(c.in), c.out) << c.in.width() << "x" << c.in.height();
}

// The 38-byte 'tmcd' sample description of code 5 (29.97 drop frame).
TEST(QuickTimeSampleBytes, DescriptionIsTheFixedLayout) {
  const QByteArray bytes = QTTimecodeDescription::sampleDescriptionBytes(Q::timecodeDefinitionFromVideoFrameRate(5));
  const QByteArray expected = QByteArray::fromHex(
      "00000026"   //  0 size 38
      "746d6364"   //  4 data format 'tmcd'
      "00000000"   //  8 reserved
      "00000000"   // 12 reserved, data reference index 0
      "00000000"   // 16 flags
      "00000001"   // 20 definition flags: drop frame
      "00000bb5"   // 24 time scale 2997
      "00000064"   // 28 frame duration 100
      "1e"         // 32 frames per second 30
      "00"         // 33 padding
      "00000000"); // 34 source reference
  // Compared as hex so that a failure prints readable bytes.
  EXPECT_EQ(bytes.toHex(), expected.toHex());
  EXPECT_EQ(bytes.size(), QTTimecodeDescription::kSampleDescriptionSize);

  const QByteArray pal = QTTimecodeDescription::sampleDescriptionBytes(TimeCodeDef{0, 2500, 100, 25});
  // The 14 bytes from 20 are flags, scale 2500 (0x9c4), duration 100 (0x64), 25 frames (0x19) and
  // the padding byte.
  EXPECT_EQ(pal.mid(20, 14).toHex(), QByteArray("00000000000009c4000000641900"));
}

TEST(QuickTimeSampleBytes, SampleIsTheStartFrameBigEndian) {
  // 107892 is 0x1a574, the number of frames in one hour of 29.97 drop frame.
  EXPECT_EQ(QTTimecodeDescription::sampleBytes(107892).toHex(), QByteArray("0001a574"));
  EXPECT_EQ(QTTimecodeDescription::sampleBytes(0).toHex(), QByteArray("00000000"));
  // Four different bytes, so that any swap in the order shows.
  EXPECT_EQ(QTTimecodeDescription::sampleBytes(0x01020304).toHex(), QByteArray("01020304"));
}

TEST(QuickTimeSampleBytes, WriterNeverLeavesItsBuffer) {
  QByteArray bytes(6, '\0');
  BoundedByteWriter writer(&bytes);
  // Bytes 2 to 5, which ends exactly at the end of the six-byte buffer.
  EXPECT_TRUE(writer.putUInt32BE(2, 0xaabbccdd));
  // One position further would need byte 6, so the write is refused as a whole.
  EXPECT_FALSE(writer.putUInt32BE(3, 1));
  EXPECT_FALSE(writer.putUInt16BE(5, 1));
  EXPECT_FALSE(writer.putUInt8(6, 1));
  EXPECT_FALSE(writer.putUInt8(-1, 1));
  // An offset of 2^40 becomes 0 when cut to 32 bits and would then seem to fit, so the check has
  // to work in the full width.
  EXPECT_FALSE(writer.putFourCC(qsizetype(1) << 40, "tmcd"));
  // The refused writes left nothing behind, not even the part that would have fitted.
  EXPECT_EQ(bytes.toHex(), QByteArray("0000aabbccdd"));
  EXPECT_EQ(writer.uint32BEAt(2), 0xaabbccddu);
  // Reads are bounded the same way and answer with an empty result.
  EXPECT_FALSE(writer.uint32BEAt(3));
  EXPECT_FALSE(writer.uint64BEAt(0));
}

// Each field is read at its fixed position and the separators are not looked at. Fields that are
// absent or not digits become 0, and text after the frames is ignored.
TEST(QuickTimeRecords, FieldsAtZeroThreeSixNine) {
  const struct {
    const char* text;
    TimeCodeRecord record;
  } cases[] = {{"01:02:03:04", {1, 2, 3, 4}}, {"10:00:00;29", {10, 0, 0, 29}}, {"1", {1, 0, 0, 0}},
               {"", {0, 0, 0, 0}},            {"aa:bb:cc:dd", {0, 0, 0, 0}},    {"23:59:59:59 trailing", {23, 59, 59, 59}}};
  for (const auto& c : cases) {
    TimeCodeRecord record;
    // The conversion reports success even for an empty text, so true does not mean that the text
    // was a timecode.
    EXPECT_TRUE(Q::convertStringToTimeCodeRecord(QString::fromLatin1(c.text), &record));
    EXPECT_EQ(record, c.record) << c.text;
  }
  // The null record is what makes the call fail here; the text is fine.
  EXPECT_FALSE(Q::timecodeToTimeCodeRecord(QStringLiteral("01:00:00:00"), nullptr));
}

// Frame numbers agree with libavutil's SMPTE counting on every minute boundary of a day.
TEST(QuickTimeRecords, FrameNumbersMatchLibavutil) {
  const struct {
    uint32_t code;
    AVRational rate;
    bool drop;
  } rates[] = {{0, {24, 1}, false},     {2, {25, 1}, false},   {5, {30000, 1001}, true},
               {6, {30, 1}, false},     {8, {50, 1}, false},   {9, {60, 1}, false},
               {1, {24000, 1001}, false}};  // 23.976 carries the drop flag, but there is no 24-frame drop counting
  for (const auto& r : rates) {
    // Code 5 must leave out the dropped numbers: 00:01:17;00 is 77 * 30 - 2 = 2308.
    const TimeCodeDef definition = Q::timecodeDefinitionFromVideoFrameRate(r.code);
    for (int hour = 0; hour < 24; hour += 5) {
      for (int minute = 0; minute < 60; ++minute) {
        // The seconds are fixed at 17 because drop frame skips 00 and 01 only in second 00. Frame
        // 0 is therefore a real label in every minute.
        for (int frame : {0, 2, int(definition.numFrames) - 1}) {
          const QString text = QStringLiteral("%1:%2:17%3%4")
                                   .arg(hour, 2, 10, QLatin1Char('0'))
                                   .arg(minute, 2, 10, QLatin1Char('0'))
                                   .arg(r.drop ? QLatin1Char(';') : QLatin1Char(':'))
                                   .arg(frame, 2, 10, QLatin1Char('0'));
          AVTimecode tc{};
          // libavutil takes drop frame from the separator in the text, so the semicolon has to
          // agree with the rate's drop entry.
          ASSERT_EQ(av_timecode_init_from_string(&tc, r.rate, text.toLatin1().constData(), nullptr), 0) << qPrintable(text);
          TimeCodeRecord record;
          Q::timecodeToTimeCodeRecord(text, &record);
          EXPECT_EQ(Q::TCTimeCodeToFrameNumber(definition, record), tc.start) << qPrintable(text) << " code " << r.code;
        }
      }
    }
  }
}

TEST(QuickTimeRecords, FileDefinitionsAreCountable) {
  // Interlaced codes: a frame is two fields long.
  EXPECT_EQ(Q::fileTimecodeDefinition(Q::timecodeDefinitionFromVideoFrameRate(4)), (TimeCodeDef{0, 5000, 200, 25}));
  // Doubling the duration makes the rate match the labels: 5994 / 200 is 29.97, for 30 numbered
  // frames.
  EXPECT_EQ(Q::fileTimecodeDefinition(Q::timecodeDefinitionFromVideoFrameRate(7)), (TimeCodeDef{1, 5994, 200, 30}));
  // 23.976 has no drop-frame counting.
  EXPECT_EQ(Q::fileTimecodeDefinition(Q::timecodeDefinitionFromVideoFrameRate(1)), (TimeCodeDef{0, 2398, 100, 24}));
  // The remaining known codes already have one label per frame and pass through unchanged.
  for (uint32_t code : {0u, 2u, 3u, 5u, 6u, 8u, 9u})
    EXPECT_EQ(Q::fileTimecodeDefinition(Q::timecodeDefinitionFromVideoFrameRate(code)),
              Q::timecodeDefinitionFromVideoFrameRate(code))
        << code;
  // An all-zero definition comes back as it is.
  EXPECT_EQ(Q::fileTimecodeDefinition(TimeCodeDef{}), TimeCodeDef{});
}

// ---- Track headers on hand-made boxes ----

QByteArray box(const char* type, const QByteArray& payload) {
  QByteArray bytes(8, '\0');
  BoundedByteWriter writer(&bytes);
  // The size of a box counts its own 8-byte header: a payload of 22 bytes is written as 30.
  writer.putUInt32BE(0, uint32_t(8 + payload.size()));
  for (int i = 0; i < 4; ++i) bytes[4 + i] = type[i];
  return bytes + payload;
}

// A timecode track as the mov writer lays it out: tkhd version 0 (92 bytes),
// hdlr, tcmi and a 36-byte 'tmcd' sample description.
QByteArray timecodeTrak(const char* handler = "tmcd") {
  QByteArray tkhd(84, '\0');
  // Byte 3 is the low byte of the flags that follow the version byte; bit 0 of it would mean
  // enabled.
  tkhd[3] = 0x02;  // in movie, not enabled
  QByteArray hdlr(24, '\0');
  // The handler type sits after version and flags and the component type. It is the only thing
  // that differs between the "vide" and "tmcd" tracks built here, so it is what decides which
  // track is patched.
  for (int i = 0; i < 4; ++i) hdlr[8 + i] = handler[i];
  QByteArray tcmi(22, '\0');
  // Low byte of the text size, which follows 4 bytes of version and flags, the font and the face.
  tcmi[9] = 12;  // size 12
  const QByteArray stsd = QByteArray::fromHex(
      "00000000"   // version and flags
      "00000001"   // one entry
      "00000024"   // entry size 36
      "746d6364"   // 'tmcd'
      "00000000"   // reserved
      "00000001"   // data reference index 1
      "00000000"   // flags
      "00000000"   // definition flags
      "00007530"   // time scale 30000
      "000003e9"   // frame duration 1001
      "1e00"       // 30 frames, padding
      "0000");     // no name
  return box("trak", box("tkhd", tkhd) + box("mdia", box("hdlr", hdlr) +
                                                   box("minf", box("gmhd", box("tmcd", box("tcmi", tcmi))) +
                                                                   box("stbl", box("stsd", stsd)))));
}

TEST(QuickTimeTrackHeaders, PatchesOnlyTimecodeTracks) {
  const QByteArray video = timecodeTrak("vide");
  // The video track comes first, so the patch has to pass over it to reach the timecode track.
  QByteArray moov = box("moov", box("mvhd", QByteArray(100, '\0')) + video + timecodeTrak());
  const QByteArray before = moov;
  BRNQuickTimeUtility32::TimecodeTrackHeader header;
  header.definition = TimeCodeDef{1, 2997, 100, 30};
  header.enabled = true;
  header.display = QTTimecodeTrackDisplay{20, true, QSize(1920, 1080)};
  ASSERT_TRUE(Q::patchTimecodeTrackHeaders(&moov, {header}));
  // The patch works in place; a changed length would move everything that follows the box.
  ASSERT_EQ(moov.size(), before.size());
  // 8 bytes of moov header plus the mvhd box of 8 + 100.
  const qsizetype videoAt = 8 + 108;
  EXPECT_EQ(moov.mid(videoAt, video.size()), video) << "the video track is untouched";
  const qsizetype trak = videoAt + video.size();
  const qsizetype tkhd = trak + 8;
  // Bit 0 is added to the 2 already there, which gives 3.
  EXPECT_EQ(moov.mid(tkhd + 8, 4).toHex(), QByteArray("00000003"));          // enabled
  // The matrix begins at byte 40 of the tkhd payload, and its vertical shift is the eighth 32-bit
  // value, 28 bytes in. It is 16.16 fixed point, so 1080 is 0x0438 followed by two zero bytes.
  EXPECT_EQ(moov.mid(tkhd + 8 + 40 + 28, 4).toHex(), QByteArray("04380000"));  // moved down by 1080
  EXPECT_EQ(moov.mid(tkhd + 8 + 76, 8).toHex(), QByteArray("0780000000270000"));  // 1920 x (20 * 1.25 + 14 = 39)
  // The search finds the type, and a box starts with its size 4 bytes earlier.
  const qsizetype tcmi = moov.indexOf("tcmi", trak) - 4;
  EXPECT_EQ(moov.mid(tcmi + 12, 6).toHex(), QByteArray("001500010014"));  // font 21, bold, 20
  // The search starts at stsd because "tmcd" also occurs earlier in the track, as the handler type
  // and as a box inside gmhd.
  const qsizetype entry = moov.indexOf("tmcd", moov.indexOf("stsd", trak)) - 4;
  // 13 bytes from the flags to the frame count: drop frame, 2997, 100 and 30 replace the
  // 30000/1001 that the box was built with.
  EXPECT_EQ(moov.mid(entry + 20, 13).toHex(), QByteArray("0000000100000bb5000000641e"));
  EXPECT_EQ(moov.mid(entry, 4).toHex(), QByteArray("00000024")) << "the entry keeps its size";

  // Disabling touches nothing but the flag.
  BRNQuickTimeUtility32::TimecodeTrackHeader off;
  off.enabled = false;
  QByteArray again = moov;
  ASSERT_TRUE(Q::patchTimecodeTrackHeaders(&again, {off}));
  EXPECT_EQ(again.mid(tkhd + 8, 4).toHex(), QByteArray("00000002"));
  // With that one byte put back the boxes must be equal, which proves that no other byte was
  // changed.
  again[tkhd + 11] = moov[tkhd + 11];
  EXPECT_EQ(again, moov);
}

TEST(QuickTimeTrackHeaders, MalformedBoxesChangeNothing) {
  BRNQuickTimeUtility32::TimecodeTrackHeader header;
  header.enabled = true;
  const QByteArray good = box("moov", timecodeTrak());
  struct Case {
    const char* what;
    QByteArray bytes;
  };
  QByteArray tooLong = good;
  tooLong[3] = char(uint8_t(tooLong[3]) + 1);  // claims one byte more than there is
  QByteArray childTooLong = good;
  // Third byte of the trak's size, which makes it more than 32000 bytes long.
  childTooLong[8 + 2] = char(0x7f);  // the trak claims far more than its parent holds
  QByteArray tinyChild = good;
  // The tkhd size of 92 fits in this last byte, so it now reads 4, less than the 8 bytes of its
  // header.
  tinyChild[8 + 8 + 3] = 4;  // tkhd smaller than its own header
  const Case cases[] = {
      {"empty", QByteArray()},          {"not moov", box("free", timecodeTrak())},
      {"too long", tooLong},            {"child too long", childTooLong},
      {"child smaller than a header", tinyChild},
      {"no timecode track", box("moov", timecodeTrak("vide"))},
      {"cut short", good.left(good.size() - 10)},
  };
  for (const Case& c : cases) {
    QByteArray bytes = c.bytes;
    EXPECT_FALSE(Q::patchTimecodeTrackHeaders(&bytes, {header})) << c.what;
    // A refusal must come before the first write, or the caller would be left with a half-patched
    // box.
    EXPECT_EQ(bytes, c.bytes) << c.what;
  }
  EXPECT_FALSE(Q::patchTimecodeTrackHeaders(nullptr, {header}));
  // Every cut of a good box is refused (the walk never reads past the end).
  for (qsizetype size = 0; size < good.size(); ++size) {
    QByteArray cut = good.left(size);
    // In every cut the moov claims more bytes than are left, size 0 included.
    EXPECT_FALSE(Q::patchTimecodeTrackHeaders(&cut, {header})) << size;
  }
  // A timecode track that is not asked for stays as it is.
  QByteArray untouched = good;
  // With no headers requested the call succeeds, whereas a request that finds no timecode track,
  // as in the table above, fails.
  EXPECT_TRUE(Q::patchTimecodeTrackHeaders(&untouched, {}));
  EXPECT_EQ(untouched, good);
}

TEST(QuickTimeSegments, DescriptionDefaultsAndCopies) {
  QTTimecodeDescription fresh;
  EXPECT_EQ(fresh.startTimecode(), QStringLiteral("00:00:00:00"));
  EXPECT_EQ(fresh.frameRate(), 6);
  EXPECT_EQ(fresh.timecodeDuration().timeValue, 0);
  const QTTimecodeDescription made =
      QTTimecodeDescription::timecodeDescriptionForTimecode(QStringLiteral("01:00:00:00"), 102, QTTime::make(50, 25));
  QTTimecodeDescription copy = made;
  EXPECT_EQ(copy.startTimecode(), QStringLiteral("01:00:00:00"));
  EXPECT_EQ(copy.frameRate(), 102);
  // 50/25 and 2/1 are the same two seconds and must compare equal despite their different scales.
  EXPECT_EQ(copy.timecodeDuration(), QTTime::make(2, 1));
}

}  // namespace
