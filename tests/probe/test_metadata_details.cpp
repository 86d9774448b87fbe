/*
 * Checks the texts that MovieDetails offers for display, first for an object with nothing set and
 * then for one that has been filled in. Keys and values are two lists matched by position, so a
 * new entry has to go to the same place in both.
 */
#include <gtest/gtest.h>

#include "probe/MovieDetails.h"
#include "support/TestSupport.h"

TEST(MovieDetails, NewDetailsShowNeutralValues) {
  const MovieDetails details;
  EXPECT_EQ(MovieDetails::orderedKeys(),
            (QStringList{QStringLiteral("FPS"), QStringLiteral("Data Rate"), QStringLiteral("Duration"),
                         QStringLiteral("Frame Size"), QStringLiteral("Source"), QStringLiteral("Start Timecode"),
                         QStringLiteral("Data Size")}));
  EXPECT_EQ(details.orderedValues(),
            (QStringList{QStringLiteral("0.00"), QStringLiteral("0.00"), QStringLiteral("0.00 sec"),
                         QStringLiteral("0 x 0"), QString(), QString(), QStringLiteral("0.00 MB")}));
}

TEST(MovieDetails, ValuesAreFormattedAsTheDisplayShowsThem) {
  testsupport::TempDir dir;
  const QString file = dir.file(QStringLiteral("clip.mov"));
  // Megabytes are counted in millions of bytes: 2500000 gives 2.50, where dividing by 1024 twice
  // would give 2.38.
  ASSERT_TRUE(testsupport::writeFile(file, QByteArray(2500000, 'x')));
  MovieDetails details;
  details.setFrameRate(29.97003f);
  details.setDataRate(1234.567f);
  // The nearest float to 62.005 is slightly larger, about 62.005001, so two decimals give 62.01.
  details.setDuration(62.005f);
  details.setEncodedSize(QSizeF(1920, 1080));
  details.setSourcePath(file);
  details.setTimecode(QStringLiteral("01:00:00;00"));
  details.setFormatDescription(QStringLiteral("H.264, 1920 x 1080"));
  EXPECT_EQ(details.orderedValues(),
            (QStringList{QStringLiteral("29.97"), QStringLiteral("1234.57"), QStringLiteral("62.01 sec"),
                         QStringLiteral("1920 x 1080"), file, QStringLiteral("01:00:00;00"),
                         QStringLiteral("2.50 MB")}));
  const QVariantMap dictionary = details.detailDictionary();
  EXPECT_EQ(dictionary.size(), 7);
  EXPECT_EQ(dictionary.value(QStringLiteral("Frame Size")).toString(), QStringLiteral("1920 x 1080"));
  EXPECT_EQ(dictionary.value(QStringLiteral("Data Size")).toString(), QStringLiteral("2.50 MB"));
  // The format description has its own getter and is not one of the seven entries.
  EXPECT_EQ(details.formatDescription(), QStringLiteral("H.264, 1920 x 1080"));

  details.setSourcePath(dir.file(QStringLiteral("gone.mov")));  // a missing file has no size
  EXPECT_EQ(details.orderedValues().last(), QStringLiteral("0.00 MB"));
}
