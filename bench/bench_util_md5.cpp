// The file digest over a large clip. compare-util.sh runs it beside md5sum
// on the same 1 GiB file (FENLO_BENCH_FILE); alone it hashes 256 MiB of its own.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <memory>

#include "util/BRNChecksumUtility.h"

namespace {

QString inputFile() {
  static std::unique_ptr<QTemporaryDir> own;
  const QByteArray given = qgetenv("FENLO_BENCH_FILE");
  if (!given.isEmpty()) return QString::fromLocal8Bit(given);
  if (!own) {
    own = std::make_unique<QTemporaryDir>();
    QFile file(own->path() + QStringLiteral("/clip.MXF"));
    file.open(QIODevice::WriteOnly);
    QByteArray block(1 << 20, Qt::Uninitialized);
    uint32_t state = 1;
    for (int i = 0; i < 256; ++i) {
      for (char& byte : block) byte = char((state = state * 1103515245u + 12345u) >> 24);
      file.write(block);
    }
  }
  return own->path() + QStringLiteral("/clip.MXF");
}

void BM_Md5ChecksumForFile(benchmark::State& state) {
  const QString path = inputFile();
  const int64_t size = QFile(path).size();
  for (auto _ : state) benchmark::DoNotOptimize(BRNChecksumUtility::md5ChecksumForFile(path));
  state.SetBytesProcessed(int64_t(state.iterations()) * size);
}
BENCHMARK(BM_Md5ChecksumForFile)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
