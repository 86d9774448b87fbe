// fenlo-player's load to first frame through the dispatch, on the session
// bus and the X server (bench/compare-dispatch.sh provides both):
//   FirstFrameCold   no player running: the launch, its registration and the
//                    load up to the first frame drawn; counter MainStallMs is
//                    the largest gap between two turns of this process's
//                    event loop meanwhile.
//   FirstFrameWarm   the player running: the load up to the first frame drawn.
// Counter MedianMs is the median of the runs (Time is their mean). "Drawn"
// means a frame of the clip just loaded, not of the one before it.
// The clip is FENLO_BENCH_CLIP.
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "app/PlayerDispatch.h"
#include "base/Diagnostics.h"
#include "base/UserDefaults.h"
#include "library/FenloPreferences.h"
#include "player/PlayerBusName.h"

namespace {

QString clip;
std::unique_ptr<QTemporaryDir> home;
std::unique_ptr<UserDefaults> store;

// Clips whose own first frame the player has drawn (-1: no answer). Frames
// of the clip before still being drawn do not count.
int loadsShown(const QString& busName) {
  if (busName.isEmpty()) return -1;
  const QDBusMessage call = QDBusMessage::createMethodCall(busName, "/", PlayerBusName::kInterface, "playerState");
  // Waits with the event loop turning, so that the stall counted is the dispatch's own.
  const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::BlockWithGui, 5000);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return -1;
  return qdbus_cast<QVariantMap>(reply.arguments().first()).value("loadsShown").toInt();
}

double median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

bool waitUntil(const std::function<bool()>& done, int timeoutMs = 30000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  }
  return true;
}

std::unique_ptr<PlayerDispatch> makeDispatch() {
  PlayerDispatch::Options options;
  options.playerExecutable = QStringLiteral(FENLO_BINARY_DIR "/fenlo-player");
  options.launchWaitMs = 10000;
  return std::make_unique<PlayerDispatch>(*store, options);
}

void firstFrameCold(benchmark::State& state) {
  double worstStall = 0;
  std::vector<double> times;
  for (auto _ : state) {
    std::unique_ptr<PlayerDispatch> dispatch = makeDispatch();
    QElapsedTimer turn;
    double stall = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      stall = std::max(stall, turn.nsecsElapsed() / 1e6);
      turn.restart();
    });
    ticker.start(1);
    turn.start();
    QElapsedTimer clock;
    clock.start();
    dispatch->loadClipAtPath(clip);
    if (!waitUntil([&] { return loadsShown(dispatch->playerBusName()) > 0; })) {
      state.SkipWithError("the player showed no frame");
      return;
    }
    state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    times.push_back(clock.nsecsElapsed() / 1e6);
    ticker.stop();
    worstStall = std::max(worstStall, stall);
    const QString name = dispatch->playerBusName();
    dispatch->killCommunication();
    waitUntil([&] { return loadsShown(name) < 0; });
  }
  state.counters["MainStallMs"] = worstStall;
  state.counters["MedianMs"] = median(times);
}

void firstFrameWarm(benchmark::State& state) {
  std::unique_ptr<PlayerDispatch> dispatch = makeDispatch();
  dispatch->loadClipAtPath(clip);
  if (!waitUntil([&] { return loadsShown(dispatch->playerBusName()) > 0; })) {
    state.SkipWithError("the player showed no frame");
    return;
  }
  std::vector<double> times;
  for (auto _ : state) {
    const int before = loadsShown(dispatch->playerBusName());
    QElapsedTimer clock;
    clock.start();
    dispatch->loadClipAtPath(clip);
    if (!waitUntil([&] { return loadsShown(dispatch->playerBusName()) > before; })) {
      state.SkipWithError("the player showed no frame");
      return;
    }
    state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    times.push_back(clock.nsecsElapsed() / 1e6);
  }
  state.counters["MedianMs"] = median(times);
  dispatch->killCommunication();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  Diagnostics::setStandardErrorEnabled(false);
  clip = qEnvironmentVariable("FENLO_BENCH_CLIP");
  if (clip.isEmpty() || !QDBusConnection::sessionBus().isConnected()) {
    std::fprintf(stderr, "bench_app_dispatch: needs FENLO_BENCH_CLIP and a session bus (bench/compare-dispatch.sh)\n");
    return 0;
  }
  home = std::make_unique<QTemporaryDir>();
  store = std::make_unique<UserDefaults>(home->filePath("Fenlo.json"));
  FenloPreferences::registerDefaultFenloPreferences(*store);
  benchmark::RegisterBenchmark("FirstFrameCold", firstFrameCold)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("FirstFrameWarm", firstFrameWarm)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
