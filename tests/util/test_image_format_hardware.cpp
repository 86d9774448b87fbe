/*
 * Checks poster scaling, digit parsing and hardware queries. The scaling tests feed painted, noisy
 * and ffmpeg-made images to one call and look at the size, colours and pixel losses of its answer.
 * The hardware tests come in two kinds: one compares live answers with what this machine's system
 * files offer, the other passes fixed texts to the parsers, so its results do not depend on the
 * machine.
 */
#include <unistd.h>

#include <QFile>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "util/BRNFormatUtility.h"
#include "util/BRNImageUtility.h"
#include "util/HardwareUtilities.h"

using testsupport::TempDir;

namespace {

// Left half red, right half blue.
QImage halves(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  QPainter painter(&image);
  painter.fillRect(0, 0, width / 2, height, Qt::red);
  // The right part takes the remaining width, so an odd width leaves no unpainted column. A new
  // QImage holds uninitialized pixels.
  painter.fillRect(width / 2, 0, width - width / 2, height, Qt::blue);
  return image;
}

}  // namespace

TEST(ImageUtility, PostersAreStretchedToTheThumbnailSize) {
  // 1920x1080 shrinks by 7.5 both ways. The others need two factors: 100x400 grows 2.56 times
  // across and shrinks about 2.8 times down.
  for (const QSize size : {QSize(1920, 1080), QSize(720, 480), QSize(100, 400)}) {
    const std::optional<QImage> scaled = BRNImageUtility::imageUtility().cropImageToDimensions(halves(size.width(), size.height()), 256.0f, 144.0f);
    ASSERT_TRUE(scaled.has_value());
    EXPECT_EQ(scaled->size(), QSize(256, 144));
    // Stretched, nothing cut away: the halves stay halves.
    const QColor left = scaled->pixelColor(60, 72);
    // The colour edge lands at x = 128. Both samples lie 68 pixels from it, clear of blended
    // pixels, and the thresholds leave room for JPEG colour shifts.
    const QColor right = scaled->pixelColor(196, 72);
    EXPECT_GT(left.red(), 200);
    EXPECT_LT(left.blue(), 60);
    EXPECT_GT(right.blue(), 200);
    EXPECT_LT(right.red(), 60);
  }
}

TEST(ImageUtility, AnswerCarriesTheJpegLosses) {
  // Fine detail does not survive JPEG at quality 90 exactly; a lossless scale would keep it.
  QImage noise(256, 144, QImage::Format_RGB32);
  // A one-pixel checkerboard: (0,0) and (1,1) are black, (1,0) is white. It already has the target
  // size, so scaling alone would change nothing.
  for (int y = 0; y < 144; ++y) {
    for (int x = 0; x < 256; ++x) noise.setPixel(x, y, ((x ^ y) & 1) ? 0xFFFFFFFF : 0xFF000000);
  }
  const std::optional<QImage> scaled = BRNImageUtility::cropImageToDimensions(noise, 256, 144);
  ASSERT_TRUE(scaled.has_value());
  EXPECT_NE(scaled->convertToFormat(QImage::Format_RGB32), noise);
  EXPECT_FALSE(scaled->hasAlphaChannel());
}

TEST(ImageUtility, RealFrameFromTheMovieTool) {
  FENLO_REQUIRE_TOOL(QStringLiteral("ffmpeg"));
  TempDir dir;
  const QString frame = dir.file(QStringLiteral("poster.png"));
  testsupport::runTool(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                                                  QStringLiteral("lavfi"), QStringLiteral("-i"),
                                                  QStringLiteral("testsrc2=size=1920x1080:rate=1"), QStringLiteral("-frames:v"),
                                                  QStringLiteral("1"), frame});
  const QImage poster(frame);
  // Stops here when ffmpeg wrote no picture. A null poster would otherwise show up as a scaling
  // failure, since null images give no answer.
  ASSERT_FALSE(poster.isNull());
  const std::optional<QImage> scaled = BRNImageUtility::cropImageToDimensions(poster, 256, 144);
  ASSERT_TRUE(scaled.has_value());
  EXPECT_EQ(scaled->size(), QSize(256, 144));
}

TEST(ImageUtility, EmptyInputsGiveNone) {
  // A null image, a zero width and a negative height each give no value rather than an empty
  // image.
  EXPECT_EQ(BRNImageUtility::cropImageToDimensions(QImage(), 256, 144), std::nullopt);
  EXPECT_EQ(BRNImageUtility::cropImageToDimensions(halves(10, 10), 0, 144), std::nullopt);
  EXPECT_EQ(BRNImageUtility::cropImageToDimensions(halves(10, 10), 256, -1), std::nullopt);
}

TEST(FormatUtility, DecimalValueOfTheDigits) {
  struct Case {
    const char* text;
    int64_t expected;
  };
  // The digits are joined and everything else is dropped: "00:01:02;03" becomes 00010203, so
  // 10203, and "-42" loses its sign. Too many digits saturate at INT64_MAX instead of wrapping.
  const Case cases[] = {
      {"no digits", 0}, {"", 0}, {"00:01:02;03", 10203}, {"A001C002", 1002}, {"-42", 42},
      {"99999999999999999999999", INT64_MAX},
  };
  for (const Case& c : cases) EXPECT_EQ(BRNFormatUtility::decimalValueForText(QLatin1String(c.text)), c.expected) << c.text;
}

TEST(HardwareUtilities, ReadsTheLinuxSources) {
  EXPECT_EQ(HardwareUtilities::detectOperatingSystem(), 2);
  // Counts configured processors, so ones that are offline are included.
  EXPECT_EQ(HardwareUtilities::countProcessors(), int(sysconf(_SC_NPROCESSORS_CONF)));
  EXPECT_EQ(HardwareUtilities::processorClockSpeedInMHz(), HardwareUtilities::processorClockSpeed() / 1000000);

  QFile cpuinfo(QStringLiteral("/proc/cpuinfo"));
  // Not every architecture's kernel lists "cpu MHz", so a speed above zero is demanded only where
  // the line exists.
  if (cpuinfo.open(QIODevice::ReadOnly) && cpuinfo.readAll().contains("cpu MHz")) {
    EXPECT_GT(HardwareUtilities::processorClockSpeed(), 0u);
  }
  QFile osRelease(QStringLiteral("/etc/os-release"));
  if (osRelease.open(QIODevice::ReadOnly)) {
    EXPECT_EQ(HardwareUtilities::operatingSystemVersion(), HardwareUtilities::osReleaseValue(osRelease.readAll(), "PRETTY_NAME"));
  }
  QFile product(QStringLiteral("/sys/devices/virtual/dmi/id/product_name"));
  // The fixed text is expected only when the DMI name cannot be opened and there is no device-tree
  // model either. Otherwise the name depends on the machine, and only its presence can be checked.
  if (!product.open(QIODevice::ReadOnly) && !QFile::exists(QStringLiteral("/proc/device-tree/model"))) {
    EXPECT_EQ(HardwareUtilities::machineType(), QStringLiteral("machineType: machine name cannot be determined"));
  } else {
    EXPECT_FALSE(HardwareUtilities::machineType().isEmpty());
  }
}

TEST(HardwareUtilities, ParsesItsTexts) {
  // The first processor's value counts: 2445.406 MHz becomes 2445406000 Hz, and the 1200 MHz of
  // the second is ignored.
  const QByteArray cpuinfo = "processor\t: 0\nmodel name\t: Some CPU\ncpu MHz\t\t: 2445.406\n\nprocessor\t: 1\ncpu MHz\t\t: 1200.000\n";
  EXPECT_EQ(HardwareUtilities::clockSpeedFromCpuInfo(cpuinfo), 2445406000u);
  EXPECT_EQ(HardwareUtilities::clockSpeedFromCpuInfo("processor : 0\n"), 0u);

  // Covers double-quoted, single-quoted and bare values; the quotes are not part of the answer.
  const QByteArray osRelease = "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nPRETTY_NAME='Debian 12'\nID=debian\n";
  EXPECT_EQ(HardwareUtilities::osReleaseValue(osRelease, "VERSION_ID"), QStringLiteral("12"));
  EXPECT_EQ(HardwareUtilities::osReleaseValue(osRelease, "PRETTY_NAME"), QStringLiteral("Debian 12"));
  EXPECT_EQ(HardwareUtilities::osReleaseValue(osRelease, "ID"), QStringLiteral("debian"));
  EXPECT_EQ(HardwareUtilities::osReleaseValue(osRelease, "MISSING"), QString());

  const QString none = QStringLiteral("machineType: machine name cannot be determined");
  EXPECT_EQ(HardwareUtilities::machineTypeFromFirmwareName("ThinkPad X1\n"), QStringLiteral("ThinkPad X1"));
  // The length of 23 keeps the NUL after the 22 visible characters, as device-tree strings end
  // with one. Without it the array would stop before the NUL.
  EXPECT_EQ(HardwareUtilities::machineTypeFromFirmwareName(QByteArray("Raspberry Pi 4 Model B\0", 23)),
            QStringLiteral("Raspberry Pi 4 Model B"));
  EXPECT_EQ(HardwareUtilities::machineTypeFromFirmwareName("To be filled by O.E.M.\n"), none);
  EXPECT_EQ(HardwareUtilities::machineTypeFromFirmwareName(""), none);
}
