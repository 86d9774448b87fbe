// MXF header reading: start timecode and the metadata dictionary of a small
// clip and of a large file (two one-megabyte windows either way), and the
// local-tag search over a whole window.
//
//   bench_mxf [benchmark options]        the benchmarks; FENLO_BENCH_MXF names
//                                        a large MXF file to read (else one is
//                                        made: a clip padded to 500 MB, sparse)
//   bench_mxf dictionary FILE...         prints each file's dictionary as JSON,
//                                        for side-by-side runs with other tools

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>

#include "formats/MXFKeyDirectory.h"
#include "formats/MXFUtilities.h"
#include "base/CommandRunner.h"

namespace {

struct Files {
  QTemporaryDir dir;
  QString small;
  QString large;
  bool ok = false;
};

// A one-second clip from the ffmpeg tool, and a large file made of its head,
// a sparse gap and its tail (so the footer partition sits at the end).
Files& files() {
  static Files made = [] {
    Files f;
    f.small = f.dir.path() + QStringLiteral("/clip.mxf");
    const CommandResult result = CommandRunner::run(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"),
         QStringLiteral("-i"), QStringLiteral("testsrc=size=320x180:rate=30000/1001:duration=1"), QStringLiteral("-c:v"),
         QStringLiteral("mpeg2video"), QStringLiteral("-timecode"), QStringLiteral("01:00:00;00"), f.small});
    if (!result.succeeded()) return f;
    f.large = qEnvironmentVariable("FENLO_BENCH_MXF");
    if (f.large.isEmpty()) {
      QFile in(f.small);
      if (!in.open(QIODevice::ReadOnly)) return f;
      const QByteArray clip = in.readAll();
      f.large = f.dir.path() + QStringLiteral("/large.mxf");
      QFile out(f.large);
      if (!out.open(QIODevice::WriteOnly)) return f;
      out.write(clip.left(clip.size() / 2));
      out.seek(500LL * 1000 * 1000);
      out.write(clip.mid(clip.size() / 2));
    }
    f.ok = true;
    return f;
  }();
  return made;
}

void BM_StartTimecodeSmallClip(benchmark::State& state) {
  if (!files().ok) return state.SkipWithError("no ffmpeg");
  MXFUtilities mxf;
  for (auto _ : state) benchmark::DoNotOptimize(mxf.startTimecodeForVideoFile(files().small));
}
BENCHMARK(BM_StartTimecodeSmallClip);

void BM_DictionarySmallClip(benchmark::State& state) {
  if (!files().ok) return state.SkipWithError("no ffmpeg");
  MXFUtilities mxf;
  for (auto _ : state) benchmark::DoNotOptimize(mxf.xmlDictionaryForFilePath(files().small));
}
BENCHMARK(BM_DictionarySmallClip);

void BM_DictionaryLargeFile(benchmark::State& state) {
  if (!files().ok) return state.SkipWithError("no ffmpeg");
  MXFUtilities mxf;
  for (auto _ : state) benchmark::DoNotOptimize(mxf.xmlDictionaryForFilePath(files().large));
  state.SetLabel(files().large.toStdString());
}
BENCHMARK(BM_DictionaryLargeFile)->Unit(benchmark::kMillisecond);

// The worst case of one value: a tag that is not in a full window.
void BM_AbsentTagInOneWindow(benchmark::State& state) {
  const QByteArray window(MXFHeaderWindows::kWindowSize, '\x06');
  const MXFKey key = MXFKeyDirectory::keyForAttribute(MXFAttribute::DeviceId);
  for (auto _ : state) benchmark::DoNotOptimize(MXFUtilities::valueForKey(key, QByteArrayView(window), false));
  state.SetBytesProcessed(int64_t(state.iterations()) * window.size());
}
BENCHMARK(BM_AbsentTagInOneWindow);

int printDictionaries(int argc, char** argv) {
  MXFUtilities mxf;
  for (int i = 2; i < argc; ++i) {
    const QString path = QString::fromLocal8Bit(argv[i]);
    QJsonObject object = QJsonObject::fromVariantMap(mxf.xmlDictionaryForFilePath(path));
    object.insert(QStringLiteral("path"), path);
    const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "dictionary") == 0) return printDictionaries(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
