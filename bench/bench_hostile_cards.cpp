// fenlo-probe's wall time on each hostile card, made with the tests' own
// builders: FIFOs and device or kernel-file links under clip names (walked,
// and named on the command line), a 10,000-deep folder chain, names that are
// not valid UTF-8, an XDCAM EX sidecar of 250 nested matching elements
// around 3 MiB, and 50,000 empty MXF files. One probe run an iteration; every
// run checks its answer, so a run that stops early fails instead of looking
// fast. Run with --benchmark_repetitions for medians.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

#include "base/CommandRunner.h"
#include "base/Diagnostics.h"
#include "support/HostileCards.h"
#include "support/TestSupport.h"
#include "support_p2_sony_cards.h"

namespace {

constexpr int kProbeTimeoutMs = 120000;

QString probe() { return QCoreApplication::applicationDirPath() + QStringLiteral("/../src/cli/fenlo-probe"); }

int records(const QByteArray& output) {
  int count = 0;
  for (const QByteArray& line : output.split('\n')) count += line.isEmpty() ? 0 : 1;
  return count;
}

struct Card {
  QStringList arguments;  // after "--format json"
  int exitCode = 0;
  int clips = 0;
  QString startTimecode;  // of the one clip, when set
};

struct Cards {
  std::unique_ptr<testsupport::TempDir> dir;
  QString error;
  Card special, named, deep, names, nested, empty;
  qsizetype nestedSize = 0;
};

bool cardsMade = false;

const Cards& cards() {
  static Cards made = [] {
    Cards c;
    c.dir = std::make_unique<testsupport::TempDir>();
    cardsMade = true;
    const auto fail = [&c](const QString& what) {
      c.error = what;
      return std::move(c);
    };
    const p2sony::Cards source = p2sony::makeCards(c.dir->file(QStringLiteral("cards")));
    if (!source.ok) return fail(QStringLiteral("cards not generated: ") + source.error);
    const QJsonObject clip = source.clips(QStringLiteral("xdcamex")).at(0).toObject();
    const QByteArray media = testsupport::readFile(clip.value(QStringLiteral("path")).toString());

    const QString special = c.dir->file(QStringLiteral("special"));
    QStringList named;
    if (!hostilecards::makeSpecialFiles(special, &named)) return fail(QStringLiteral("special files"));
    c.special = {{special}, 0, 0, {}};
    c.named = {named, 1, 0, {}};

    const QString deep = c.dir->file(QStringLiteral("deep"));
    constexpr int kDepth = 10000;  // one clip within PATH_MAX, one far beyond
    if (!QDir().mkpath(deep) || !hostilecards::makeDeepChain(deep, kDepth, {100, kDepth}, media))
      return fail(QStringLiteral("deep chain"));
    c.deep = {{deep}, 0, 1, {}};

    const QString names = c.dir->file(QStringLiteral("names"));
    if (!QDir().mkpath(names) || !hostilecards::makeNamesThatAreNotUtf8(names, media))
      return fail(QStringLiteral("names"));
    c.names = {{names}, 0, 1, {}};

    if (!hostilecards::nestXdcamExSidecar(clip.value(QStringLiteral("sidecar")).toString(), 250, 3 * 1024 * 1024,
                                          &c.nestedSize))
      return fail(QStringLiteral("nested sidecar"));
    c.nested = {{clip.value(QStringLiteral("path")).toString()}, 0, 1,
                clip.value(QStringLiteral("startTimecode")).toString()};

    const QString empty = c.dir->file(QStringLiteral("empty"));
    if (!hostilecards::makeEmptyMxfFiles(empty, 50000)) return fail(QStringLiteral("empty files"));
    c.empty = {{empty}, 0, 0, {}};
    return c;
  }();
  return made;
}

void probeCard(benchmark::State& state, const Card Cards::*which) {
  if (!cards().error.isEmpty()) {
    state.SkipWithError(qPrintable(cards().error));
    return;
  }
  const Card& card = cards().*which;
  const QStringList arguments = QStringList{QStringLiteral("--format"), QStringLiteral("json")} + card.arguments;
  for (auto _ : state) {
    const CommandResult result = CommandRunner::run(probe(), arguments, kProbeTimeoutMs);
    const QByteArray firstLine = result.standardOutput.left(result.standardOutput.indexOf('\n'));
    const bool timecodeRight =
        card.startTimecode.isEmpty() ||
        QJsonDocument::fromJson(firstLine).object().value(QStringLiteral("startTimecode")).toString() ==
            card.startTimecode;
    if (result.timedOut || result.exitCode != card.exitCode || records(result.standardOutput) != card.clips ||
        !timecodeRight) {
      state.SkipWithError(result.timedOut ? "fenlo-probe timed out" : "fenlo-probe answered wrongly");
      return;
    }
  }
}

void BM_ProbeFifosAndDeviceLinksWalked(benchmark::State& state) { probeCard(state, &Cards::special); }
void BM_ProbeFifosAndDeviceLinksNamed(benchmark::State& state) { probeCard(state, &Cards::named); }
void BM_ProbeTenThousandDeepChain(benchmark::State& state) { probeCard(state, &Cards::deep); }
void BM_ProbeNamesThatAreNotUtf8(benchmark::State& state) { probeCard(state, &Cards::names); }
void BM_ProbeNestedXdcamExSidecar(benchmark::State& state) {
  probeCard(state, &Cards::nested);
  state.counters["sidecarBytes"] = double(cards().nestedSize);
}
void BM_ProbeFiftyThousandEmptyMxf(benchmark::State& state) { probeCard(state, &Cards::empty); }

BENCHMARK(BM_ProbeFifosAndDeviceLinksWalked)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ProbeFifosAndDeviceLinksNamed)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ProbeTenThousandDeepChain)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ProbeNamesThatAreNotUtf8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ProbeNestedXdcamExSidecar)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ProbeFiftyThousandEmptyMxf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  Diagnostics::setStandardErrorEnabled(false);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The chain is deeper than a path can name: rm walks it relative to each folder.
  if (cardsMade) CommandRunner::run(QStringLiteral("rm"), {QStringLiteral("-rf"), cards().dir->path()});
  return 0;
}
