// The library probe and the poster frame, on clips made at start-up with the
// ffmpeg tool:
//   ProbeClip    BRNFFmpegMovie + ffmpegMovieMetadata of one clip
//   PosterClip   QTMovie::posterFrame scaled to fit 256x144, saved as JPEG
// The same binary is our side of bench/compare-probe.sh:
//   bench_probe probe DIR            probes every file of DIR in this process
//   bench_probe posters DIR OUT      writes OUT/<name>.jpg for every file of DIR
//   bench_probe poster FILE OUT.jpg  one poster (for a process per clip)
// Each mode prints how many files it handled, so the script can check them.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>

#include "base/CommandRunner.h"
#include "platform/QTMovie.h"
#include "probe/BRNFFmpegMovie.h"
#include "probe/BRNMetadataWrapper.h"

namespace {

const QSize kPosterBox(256, 144);
constexpr int kJpegQuality = 80;

bool probe(const QString& path) {
  BRNFFmpegMovie movie(path);
  if (!movie.openForReading()) return false;
  const std::unique_ptr<BRNMetadataWrapper> metadata = movie.ffmpegMovieMetadata();
  return metadata->metadataKeys().size() == 23;
}

bool writePoster(const QString& path, const QString& target) {
  const QImage poster = QTMovie(path).posterFrame(kPosterBox);
  return !poster.isNull() && poster.save(target, "JPEG", kJpegQuality);
}

QStringList filesIn(const QString& folder) {
  QStringList paths;
  const QDir dir(folder);
  for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) paths.append(dir.filePath(name));
  return paths;
}

int runMode(const QStringList& args) {
  const QString mode = args.value(1);
  int handled = 0;
  if (mode == QLatin1String("probe") && args.size() == 3) {
    for (const QString& path : filesIn(args[2])) handled += probe(path) ? 1 : 0;
  } else if (mode == QLatin1String("posters") && args.size() == 4) {
    for (const QString& path : filesIn(args[2]))
      handled += writePoster(path, args[3] + QLatin1Char('/') + QFileInfo(path).fileName() + QStringLiteral(".jpg"));
  } else if (mode == QLatin1String("poster") && args.size() == 4) {
    handled = writePoster(args[2], args[3]) ? 1 : 0;
  } else {
    std::fprintf(stderr, "usage: bench_probe [probe DIR | posters DIR OUT | poster FILE OUT.jpg]\n");
    return 2;
  }
  std::printf("%d\n", handled);
  return 0;
}

// One 2-second 640x360 H.264/AAC QuickTime clip, made once.
QString benchClip() {
  static QTemporaryDir dir;
  static QString path;
  if (!path.isEmpty() || !dir.isValid()) return path;
  const QString target = dir.filePath(QStringLiteral("clip.mov"));
  const CommandResult made = CommandRunner::run(
      QStringLiteral("ffmpeg"),
      {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-nostdin"), QStringLiteral("-y"),
       QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
       QStringLiteral("testsrc2=size=640x360:rate=25"), QStringLiteral("-f"), QStringLiteral("lavfi"),
       QStringLiteral("-i"), QStringLiteral("sine=sample_rate=48000"), QStringLiteral("-t"), QStringLiteral("2"),
       QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
       QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-timecode"), QStringLiteral("01:00:00:00"),
       target});
  if (made.succeeded()) path = target;
  return path;
}

void ProbeClip(benchmark::State& state) {
  const QString clip = benchClip();
  if (clip.isEmpty()) return state.SkipWithError("ffmpeg could not make the clip");
  for (auto _ : state) benchmark::DoNotOptimize(probe(clip));
}
BENCHMARK(ProbeClip)->Unit(benchmark::kMillisecond);

void PosterClip(benchmark::State& state) {
  const QString clip = benchClip();
  if (clip.isEmpty()) return state.SkipWithError("ffmpeg could not make the clip");
  QTemporaryDir out;
  const QString target = out.filePath(QStringLiteral("poster.jpg"));
  for (auto _ : state) benchmark::DoNotOptimize(writePoster(clip, target));
}
BENCHMARK(PosterClip)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc > 1 && std::strncmp(argv[1], "--", 2) != 0) return runMode(app.arguments());
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
