// Detection throughput of the registry (paths per second through
// utilityForFilePath) and the per-clip answers fenlo-probe asks for, over
// generated P2, XDCAM EX, XDCAM HD and JVC MP4 cards of 200 clips.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <memory>

#include "formats/ClipScanner.h"
#include "formats/HDUtilities.h"
#include "base/CommandRunner.h"
#include "base/Diagnostics.h"
#include "util/DirectoryUtilities.h"

namespace {

struct Cards {
  std::unique_ptr<QTemporaryDir> dir;
  QString outdir;
  QStringList clips;     // the camera clip files of the manifest
  QStringList allFiles;  // every visible file of the cards
  bool ok = false;
};

const Cards& cards() {
  static Cards made = [] {
    Cards c;
    c.dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/fenlo-bench-XXXXXX"));
    c.outdir = c.dir->path() + QStringLiteral("/Cärd 2024.06.14 shoot");
    // From the build's own record of the source folder: __FILE__ is relative
    // when the compiler cache rewrites paths.
    const QString script = QStringLiteral(FENLO_SOURCE_DIR "/tests/fixtures/cards_p2_sony.py");
    const CommandResult result = CommandRunner::run(
        QStringLiteral("python3"), {script, c.outdir, QStringLiteral("--clips"), QStringLiteral("200")}, 600000);
    if (!result.succeeded()) return c;
    QFile file(c.outdir + QStringLiteral("/manifest.json"));
    if (!file.open(QIODevice::ReadOnly)) return c;
    const QJsonObject manifest = QJsonDocument::fromJson(file.readAll()).object();
    for (const QJsonValue& card : manifest.value(QStringLiteral("cards")).toArray()) {
      for (const QJsonValue& clip : card.toObject().value(QStringLiteral("clips")).toArray()) {
        c.clips << clip.toObject().value(QStringLiteral("path")).toString();
      }
    }
    c.allFiles = DirectoryUtilities::sourceFilesAtDirectory(c.outdir, true);
    c.ok = !c.clips.isEmpty();
    return c;
  }();
  return made;
}

bool haveCards(benchmark::State& state) {
  if (cards().ok) return true;
  state.SkipWithError("cards could not be generated");
  return false;
}

void detect(benchmark::State& state, const QStringList& paths) {
  if (!haveCards(state)) return;
  for (auto _ : state) {
    for (const QString& path : paths) {
      const std::unique_ptr<VolumeUtilities> recogniser = HDUtilities::utilityForFilePath(path);
      benchmark::DoNotOptimize(recogniser->volumeType());
    }
  }
  state.SetItemsProcessed(state.iterations() * paths.size());
  state.counters["paths"] = double(paths.size());
}

// Card clips: decided from the path text alone.
void BM_DetectCardClips(benchmark::State& state) { detect(state, cards().clips); }
BENCHMARK(BM_DetectCardClips)->Unit(benchmark::kMillisecond);

// Every file on the cards: sound files reach the MXF header test, sidecars
// and icons the QuickTime probe and the ffmpeg fallback.
void BM_DetectEveryFile(benchmark::State& state) { detect(state, cards().allFiles); }
BENCHMARK(BM_DetectEveryFile)->Unit(benchmark::kMillisecond)->Iterations(1);

// The answers fenlo-probe gathers per clip.
void BM_ClipAnswers(benchmark::State& state) {
  if (!haveCards(state)) return;
  const QStringList& paths = cards().clips;
  for (auto _ : state) {
    for (const QString& path : paths) {
      const std::unique_ptr<VolumeUtilities> recogniser = HDUtilities::utilityForFilePath(path);
      benchmark::DoNotOptimize(recogniser->startTimecodeForVideoFile(path));
      benchmark::DoNotOptimize(recogniser->framerateForVideoFile(path));
      benchmark::DoNotOptimize(recogniser->videoFileIsDropFrame(path));
      benchmark::DoNotOptimize(recogniser->xmlDictionaryForFilePath(path));
      benchmark::DoNotOptimize(recogniser->audioFilesForMoviePath(path));
    }
  }
  state.SetItemsProcessed(state.iterations() * paths.size());
}
BENCHMARK(BM_ClipAnswers)->Unit(benchmark::kMillisecond);

// The same answers for the P2 clips alone, whose values come from the clip XML.
void BM_P2ClipAnswers(benchmark::State& state) {
  if (!haveCards(state)) return;
  QStringList paths;
  for (const QString& path : cards().clips)
    if (HDUtilities::utilityForFilePath(path)->volumeType() == VolumeTypes::PanasonicP2) paths << path;
  if (paths.isEmpty()) return state.SkipWithError("no P2 clips");
  for (auto _ : state) {
    for (const QString& path : paths) {
      const std::unique_ptr<VolumeUtilities> recogniser = HDUtilities::utilityForFilePath(path);
      benchmark::DoNotOptimize(recogniser->startTimecodeForVideoFile(path));
      benchmark::DoNotOptimize(recogniser->framerateForVideoFile(path));
      benchmark::DoNotOptimize(recogniser->videoFileIsDropFrame(path));
      benchmark::DoNotOptimize(recogniser->xmlDictionaryForFilePath(path));
      benchmark::DoNotOptimize(recogniser->audioFilesForMoviePath(path));
    }
  }
  state.SetItemsProcessed(state.iterations() * paths.size());
  state.counters["clips"] = double(paths.size());
}
BENCHMARK(BM_P2ClipAnswers)->Unit(benchmark::kMillisecond);

// The import's acceptance over a whole card tree, serial and with workers.
void BM_ScanCards(benchmark::State& state) {
  if (!haveCards(state)) return;
  qsizetype kept = 0;
  for (auto _ : state) {
    kept = ClipScanner::movieFilesAtPath(cards().outdir, true, {}, int(state.range(0))).size();
  }
  state.counters["kept"] = double(kept);
  state.SetItemsProcessed(state.iterations() * cards().allFiles.size());
}
BENCHMARK(BM_ScanCards)->Arg(0)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  Diagnostics::setStandardErrorEnabled(false);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
