// fenlo-player's load to first frame through the dispatch, on the session
// bus and the X server (bench/compare-dispatch.sh provides both):
//   FirstFrameCold   no player running: the launch, its registration and the
//                    load up to the first frame drawn; counter MainStallMs is
//                    the largest gap between two turns of this process's
//                    event loop meanwhile.
//   FirstFrameWarm   the player running: the load up to the first frame drawn,
//                    the same clip each time (its facts read once).
//   FirstFrameWarmNewClip  the same with a clip not chosen before each time
//                    (links to the clip under other names), its facts read.
// Counter MedianMs is the median of the runs (Time is their mean). "Drawn"
// is the player's firstFrameShown message for the clip just loaded, pushed
// to this process as mpv's playback-restart event is.
// The clip is FENLO_BENCH_CLIP. FENLO_BENCH_SETTLE_MS (default 0, as mpv's
// side) leaves the player that long after a first frame before the next
// load, untimed.
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include <unistd.h>

#include "app/PlayerDispatch.h"
#include "base/Diagnostics.h"
#include "base/UserDefaults.h"
#include "library/FenloPreferences.h"

namespace {

QString clip;
std::unique_ptr<QTemporaryDir> home;
std::unique_ptr<UserDefaults> store;

// Runs the event loop until the player reports the first frame of `path`;
// false after 30 s.
bool waitForFirstFrame(PlayerDispatch& dispatch, const QString& path) {
  bool shown = false;
  QEventLoop loop;
  const QMetaObject::Connection connection =
      QObject::connect(&dispatch, &PlayerDispatch::firstFrameShown, &loop, [&](const QString& shownPath) {
        if (shownPath != path) return;
        shown = true;
        loop.quit();
      });
  QTimer::singleShot(30000, &loop, &QEventLoop::quit);
  loop.exec();
  QObject::disconnect(connection);
  return shown;
}

bool playerOnBus(const QString& busName) {
  return !busName.isEmpty() && QDBusConnection::sessionBus().interface()->isServiceRegistered(busName).value();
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
    if (!waitForFirstFrame(*dispatch, clip)) {
      state.SkipWithError("the player showed no frame");
      return;
    }
    state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    times.push_back(clock.nsecsElapsed() / 1e6);
    ticker.stop();
    worstStall = std::max(worstStall, stall);
    const QString name = dispatch->playerBusName();
    dispatch->killCommunication();
    waitUntil([&] { return !playerOnBus(name); });
  }
  state.counters["MainStallMs"] = worstStall;
  state.counters["MedianMs"] = median(times);
}

// Loads clips[i] one after another into one running player.
void warmLoads(benchmark::State& state, const std::function<QString(int)>& clipAt) {
  std::unique_ptr<PlayerDispatch> dispatch = makeDispatch();
  dispatch->loadClipAtPath(clip);
  if (!waitForFirstFrame(*dispatch, clip)) {
    state.SkipWithError("the player showed no frame");
    return;
  }
  std::vector<double> times;
  int i = 0;
  const int settleMs = qEnvironmentVariableIntValue("FENLO_BENCH_SETTLE_MS");
  for (auto _ : state) {
    const QString path = clipAt(i++);
    if (settleMs > 0) waitUntil([] { return false; }, settleMs);
    QElapsedTimer clock;
    clock.start();
    dispatch->loadClipAtPath(path);
    if (!waitForFirstFrame(*dispatch, path)) {
      state.SkipWithError("the player showed no frame");
      return;
    }
    state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    times.push_back(clock.nsecsElapsed() / 1e6);
  }
  state.counters["MedianMs"] = median(times);
  dispatch->killCommunication();
}

void firstFrameWarm(benchmark::State& state) {
  warmLoads(state, [](int) { return clip; });
}

void firstFrameWarmNewClip(benchmark::State& state) {
  warmLoads(state, [](int i) {
    // Another name for the same file: nothing known about it yet.
    const QString path = home->filePath(QStringLiteral("clip%1.mp4").arg(i));
    QFile::remove(path);
    if (::link(QFile::encodeName(clip).constData(), QFile::encodeName(path).constData()) != 0) QFile::copy(clip, path);
    return path;
  });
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
  benchmark::RegisterBenchmark("FirstFrameWarmNewClip", firstFrameWarmNewClip)
      ->UseManualTime()
      ->Iterations(10)
      ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
