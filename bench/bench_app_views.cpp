// The icon view on a group of 5,000 clips with their 256x144 poster files:
//   ShowGroup/5000    from handing the clip list to the views to the first
//                     paint with the posters of the first screen drawn.
//   ScrollGroup/5000  scrolling from top to bottom two grid rows at a time,
//                     one step per 16 ms frame; counters: MainStallMs, the
//                     longest single main-thread event or scroll step;
//                     RssBeforeMB / RssAfterMB, resident memory with the group
//                     shown before and after the scroll; Decoded, posters
//                     decoded; MainThreadReads, posters read on the main
//                     thread (must be 0).
// Run under a real X server for real drawing: QT_QPA_PLATFORM=xcb
// DISPLAY=...; off screen otherwise. Posters go to <build>/bench-posters.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <memory>
#include <string>

#include "app/FenloController.h"
#include "app/FenloMainWindow.h"
#include "library/FenloPreferences.h"
#include "base/Diagnostics.h"
#include "base/MainThread.h"
#include "base/UserDefaults.h"
#include "ui/PosterCache.h"
#include "ui/ThumbnailCollectionView.h"
#include "ui/ThumbnailItemModel.h"

namespace {

// The longest single event the main thread handled while measuring.
class StallWatchingApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    if (depth_ > 0 || !watching_ || QThread::currentThread() != thread()) return QApplication::notify(receiver, event);
    ++depth_;
    QElapsedTimer timer;
    timer.start();
    const bool result = QApplication::notify(receiver, event);
    longestNs_ = std::max(longestNs_, timer.nsecsElapsed());
    --depth_;
    return result;
  }
  void watch(bool on) {
    watching_ = on;
    longestNs_ = 0;
  }
  qint64 longestNs() const { return longestNs_; }

 private:
  int depth_ = 0;
  bool watching_ = false;
  qint64 longestNs_ = 0;
};

StallWatchingApplication* application() { return static_cast<StallWatchingApplication*>(QCoreApplication::instance()); }

double residentMB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

// 5,000 poster files of distinct colours, made once.
QStringList posters(int count) {
  const QString folder = QStringLiteral(FENLO_BINARY_DIR "/bench-posters/%1").arg(count);
  QStringList paths;
  for (int i = 0; i < count; ++i) paths.append(QStringLiteral("%1/P%2.png").arg(folder).arg(i, 5, 10, QChar('0')));
  if (QFileInfo::exists(folder + "/.complete")) return paths;
  QDir().mkpath(folder);
  for (int i = 0; i < count; ++i) {
    QImage image(PosterCache::kPosterSize, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((i * 37) % 360, 160, 200));
    image.save(paths.at(i), "PNG");
  }
  QFile(folder + "/.complete").open(QIODevice::WriteOnly);
  return paths;
}

struct Shown {
  QTemporaryDir dir;
  std::unique_ptr<UserDefaults> store;
  std::unique_ptr<FenloController> controller;
  MovieThumbnailList clips;
  std::atomic<int> decoded{0};
  std::atomic<int> mainThreadReads{0};

  explicit Shown(int count) {
    store = std::make_unique<UserDefaults>(dir.filePath("Fenlo.json"));
    store->setObject(dir.filePath("thumbnails"), FenloPreferences::kThumbnailsFolder);
    store->setObject(1, FenloPreferences::kItemViewIndex);
    FenloController::Options options;
    options.userDefaults = store.get();
    options.temporaryRoot = dir.filePath("tmp");
    options.bundlePath = dir.path();
    options.watcherIntervalMs = 3600 * 1000;
    options.alert = [](const QString&, const QString&) {};
    controller = std::make_unique<FenloController>(options);
    controller->awakeFromNib();
    controller->windowMain()->resize(1280, 860);
    controller->windowMain()->show();
    for (const QString& poster : posters(count))
      clips.append(MovieThumbnail::create(poster, poster + QStringLiteral(".mov")));
    controller->controllerThumbnail()->posterCache()->setDecoder([this](const QString& path) {
      if (MainThread::isMainThread()) ++mainThreadReads;
      ++decoded;
      return PosterCache::decodePoster(path);
    });
    QCoreApplication::processEvents();
  }
  ~Shown() { controller->stopBackgroundThreads(); }
  ThumbnailCollectionView* icons() const { return controller->windowMain()->collectionThumbnails(); }
  PosterCache* cache() const { return controller->controllerThumbnail()->posterCache(); }
};

void BM_ShowGroup(benchmark::State& state) {
  const int count = int(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto made = std::make_unique<Shown>(count);
    Shown& shown = *made;
    state.ResumeTiming();
    shown.controller->setThumbnailItems(shown.clips);
    // Shown when the first screen's posters are decoded and painted.
    const QList<int> rows = shown.icons()->wantedRows();
    const QString lastOnScreen = shown.clips.at(std::min(count - 1, rows.isEmpty() ? 0 : rows.first() + 15))->imagePath();
    while (!shown.cache()->contains(lastOnScreen)) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    shown.icons()->viewport()->repaint();
    state.PauseTiming();
    state.counters["MainThreadReads"] = shown.mainThreadReads.load();
    made.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ShowGroup)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_ScrollGroup(benchmark::State& state) {
  const int count = int(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto made = std::make_unique<Shown>(count);
    Shown& shown = *made;
    shown.controller->setThumbnailItems(shown.clips);
    const QString first = shown.clips.first()->imagePath();
    while (!shown.cache()->contains(first)) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    shown.cache()->waitForIdle();
    QCoreApplication::processEvents();
    const double before = residentMB();
    const int decodedBefore = shown.decoded.load();
    QScrollBar* bar = shown.icons()->verticalScrollBar();
    const int step = shown.icons()->gridSize().height() * 2;
    state.ResumeTiming();

    application()->watch(true);
    qint64 longestStepNs = 0;
    int steps = 0;
    int stepsOver16 = 0;
    QElapsedTimer frame;
    while (bar->value() < bar->maximum()) {
      frame.start();
      QElapsedTimer work;
      work.start();
      bar->setValue(std::min(bar->maximum(), bar->value() + step));
      // The exposed rows are painted now, as the next frame would.
      shown.icons()->viewport()->repaint();
      const qint64 stepNs = work.nsecsElapsed();
      longestStepNs = std::max(longestStepNs, stepNs);
      if (stepNs > 16000000) ++stepsOver16;
      ++steps;
      // The rest of the 16 ms frame serves posters arriving.
      while (frame.elapsed() < 16) QCoreApplication::processEvents(QEventLoop::AllEvents, 16 - int(frame.elapsed()));
    }
    const qint64 longestEventNs = application()->longestNs();
    application()->watch(false);

    state.PauseTiming();
    shown.cache()->waitForIdle();
    QCoreApplication::processEvents();
    state.counters["MainStallMs"] = double(std::max(longestStepNs, longestEventNs)) / 1e6;
    state.counters["StepMaxMs"] = double(longestStepNs) / 1e6;
    state.counters["EventMaxMs"] = double(longestEventNs) / 1e6;
    state.counters["Steps"] = steps;
    state.counters["StepsOver16ms"] = stepsOver16;
    state.counters["RssBeforeMB"] = before;
    state.counters["RssAfterMB"] = residentMB();
    state.counters["Decoded"] = shown.decoded.load() - decodedBefore;
    state.counters["CacheMB"] = double(shown.cache()->cachedBytes()) / (1024.0 * 1024.0);
    state.counters["MainThreadReads"] = shown.mainThreadReads.load();
    made.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ScrollGroup)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
  StallWatchingApplication app(argc, argv);
  Diagnostics::setStandardErrorEnabled(false);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
