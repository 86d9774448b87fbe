// Poster scaling of a 1920x1080 frame to the 256x144 JPEG thumbnail, in
// memory and file to file (decode, scale, encode, write) as ImageMagick's
// convert does in compare-util.sh on the same frame (FENLO_BENCH_FRAME).
#include <benchmark/benchmark.h>

#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>

#include "util/BRNImageUtility.h"

namespace {

QImage frame() {
  const QByteArray given = qgetenv("FENLO_BENCH_FRAME");
  if (!given.isEmpty()) return QImage(QString::fromLocal8Bit(given));
  QImage image(1920, 1080, QImage::Format_RGB32);
  QPainter painter(&image);
  for (int x = 0; x < 1920; x += 40) painter.fillRect(x, 0, 40, 1080, QColor::fromHsv((x / 40 * 15) % 360, 200, 220));
  return image;
}

void BM_CropImageToDimensions(benchmark::State& state) {
  const QImage poster = frame();
  for (auto _ : state) benchmark::DoNotOptimize(BRNImageUtility::cropImageToDimensions(poster, 256.0f, 144.0f));
}
BENCHMARK(BM_CropImageToDimensions)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CropImageFileToFile(benchmark::State& state) {
  const QByteArray given = qgetenv("FENLO_BENCH_FRAME");
  QTemporaryDir dir;
  QString source = QString::fromLocal8Bit(given);
  if (source.isEmpty()) {
    source = dir.path() + QStringLiteral("/frame.png");
    frame().save(source);
  }
  const QString target = dir.path() + QStringLiteral("/poster.jpg");
  for (auto _ : state) {
    const std::optional<QImage> scaled = BRNImageUtility::cropImageToDimensions(QImage(source), 256.0f, 144.0f);
    QImageWriter writer(target, "jpeg");
    writer.setQuality(BRNImageUtility::kJpegQuality);
    benchmark::DoNotOptimize(scaled && writer.write(*scaled));
  }
}
BENCHMARK(BM_CropImageFileToFile)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
