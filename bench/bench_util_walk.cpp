// The import's folder walk over a large card-like tree. compare-util.sh runs
// it beside `find DIR -type f` on the same tree (FENLO_BENCH_TREE); alone it
// builds a smaller tree of its own.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

#include "util/DirectoryUtilities.h"

namespace {

QString treeFolder() {
  static std::unique_ptr<QTemporaryDir> own;
  const QByteArray given = qgetenv("FENLO_BENCH_TREE");
  if (!given.isEmpty()) return QString::fromLocal8Bit(given);
  if (!own) {
    own = std::make_unique<QTemporaryDir>();
    for (int top = 0; top < 10; ++top) {
      for (int sub = 0; sub < 20; ++sub) {
        const QString folder = own->path() + QStringLiteral("/CARD%1/CLIP%2").arg(top).arg(sub);
        QDir().mkpath(folder);
        for (int file = 0; file < 50; ++file) {
          QFile clip(folder + QStringLiteral("/%1.MXF").arg(file, 5, 10, QLatin1Char('0')));
          clip.open(QIODevice::WriteOnly);
        }
      }
    }
  }
  return own->path();
}

void BM_SourceFilesAtDirectoryRecursive(benchmark::State& state) {
  const QString folder = treeFolder();
  qsizetype files = 0;
  for (auto _ : state) {
    const QStringList found = DirectoryUtilities::sourceFilesAtDirectory(folder);
    files = found.size();
    benchmark::DoNotOptimize(found);
  }
  state.counters["files"] = double(files);
  state.SetItemsProcessed(int64_t(state.iterations()) * files);
}
BENCHMARK(BM_SourceFilesAtDirectoryRecursive)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SourceFilesAtDirectoryWithSizes(benchmark::State& state) {
  const QString folder = treeFolder();
  for (auto _ : state) {
    uint64_t files = 0;
    uint64_t bytes = 0;
    benchmark::DoNotOptimize(DirectoryUtilities::sourceFilesAtDirectory(folder, files, bytes));
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_SourceFilesAtDirectoryWithSizes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
