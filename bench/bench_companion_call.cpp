// A real fenlo on a private session bus, sent one companion call of 110,000
// paths (as a companion that hands over a whole archive would): fenlo's
// resident memory and thread count while it takes the call and works
// through its queue, against the same fenlo idle.
//   LongCall/110000  Time: the call's answer (manual time).
// Counters: ThreadsIdle, ThreadsPeak (sampled every 5 ms from /proc), RssIdleMiB,
// RssPeakMiB (VmHWM at the end), DrainedMs (call sent to both cards saved in
// the library). The paths: two real cards, each sent every 10,000 paths,
// one with ".." in it, a plain file (the call answers InvalidArgs) and
// missing folders for the rest. Needs dbus-daemon and ffmpeg; fenlo from
// the build tree (the folder above this benchmark's).
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

namespace {

QString fenloPath() { return QDir(QCoreApplication::applicationDirPath() + "/..").absoluteFilePath("fenlo"); }

// One field of /proc/PID/status in its own unit (kB for memory); -1 when gone.
long statusField(qint64 pid, const char* field) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  const QByteArray key = QByteArray(field) + ':';
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(key)) return line.mid(key.size()).trimmed().split(' ').first().toLong();
  return -1;
}

bool runTool(const QString& program, const QStringList& arguments) {
  QProcess tool;
  tool.start(program, arguments);
  return tool.waitForFinished(60000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

bool makeClip(const QString& path) {
  QDir().mkpath(QFileInfo(path).path());
  return runTool("ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                            "testsrc=duration=1:size=320x180:rate=25", "-pix_fmt", "yuv420p", path});
}

int savedGroups(const QString& settings) {
  QFile file(settings);
  if (!file.open(QIODevice::ReadOnly)) return 0;
  return int(QJsonDocument::fromJson(file.readAll()).object().value("FenloMovieGroups").toObject().size());
}

bool waitFor(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > timeoutMs) return false;
    QThread::msleep(10);
  }
  return true;
}

void longCall(benchmark::State& state) {
  const int count = int(state.range(0));
  if (!QFileInfo(fenloPath()).isExecutable()) {
    state.SkipWithError("fenlo is not built beside the benchmarks");
    return;
  }
  for (auto _ : state) {
    QTemporaryDir dir;
    const QString root = QDir(dir.path()).canonicalPath();
    if (!makeClip(root + "/card1/one.mov") || !makeClip(root + "/card2/two.mov")) {
      state.SkipWithError("ffmpeg could not make the cards");
      return;
    }
    QDir().mkpath(root + "/sub");
    QFile notes(root + "/notes.txt");
    if (notes.open(QIODevice::WriteOnly)) notes.write("not a card");
    notes.close();

    QProcess bus;
    bus.start("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--address=unix:path=" + root + "/bus", "--print-address"});
    if (!bus.waitForStarted(5000) || !bus.waitForReadyRead(10000)) {
      state.SkipWithError("dbus-daemon did not start");
      return;
    }
    const QString address = QString::fromUtf8(bus.readLine()).trimmed();

    const QString home = root + "/home";
    QDir().mkpath(home);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home);
    environment.insert("XDG_CONFIG_HOME", home + "/.config");
    environment.insert("TMPDIR", home);
    environment.insert("FENLO_SETTINGS_FILE", home + "/Fenlo.json");
    environment.insert("DBUS_SESSION_BUS_ADDRESS", address);
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess fenlo;
    fenlo.setProcessEnvironment(environment);
    fenlo.setStandardOutputFile(QProcess::nullDevice());
    fenlo.setStandardErrorFile(QProcess::nullDevice());
    fenlo.start(fenloPath(), QStringList());
    QDBusConnection client = QDBusConnection::connectToBus(address, QStringLiteral("bench-client"));
    const bool up = fenlo.waitForStarted(10000) && waitFor(
                                                       [&] {
                                                         QDBusMessage ask = QDBusMessage::createMethodCall(
                                                             "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                             "org.freedesktop.DBus", "NameHasOwner");
                                                         ask << QStringLiteral("com.brenlow.FenloServer");
                                                         const QDBusMessage answer = client.call(ask);
                                                         return !answer.arguments().isEmpty() &&
                                                                answer.arguments().first().toBool();
                                                       },
                                                       30000);
    if (!up) {
      state.SkipWithError("fenlo did not offer its service");
      return;
    }
    QThread::msleep(1000);  // start-up settles: the idle figures
    const qint64 pid = fenlo.processId();
    const long threadsIdle = statusField(pid, "Threads");
    const long rssIdle = statusField(pid, "VmRSS");

    QStringList paths;
    paths.reserve(count);
    for (int i = 0; i < count; ++i) {
      if (i % 10000 == 5000) {
        paths << root + "/card1" << root + "/sub/../card2";
      } else if (i == 7) {
        paths << root + "/notes.txt";
      } else {
        paths << root + QStringLiteral("/missing/card%1").arg(i);
      }
    }
    QDBusMessage call = QDBusMessage::createMethodCall("com.brenlow.FenloServer", "/", "com.brenlow.FenloCaddowProtocol",
                                                       "addDirectoriesToViewList");
    call << paths;

    std::atomic<bool> sampling{true};
    long threadsPeak = threadsIdle;
    std::thread sampler([&] {
      while (sampling.load()) {
        threadsPeak = std::max(threadsPeak, statusField(pid, "Threads"));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
    QElapsedTimer clock;
    clock.start();
    const QDBusMessage reply = client.call(call, QDBus::Block, 120000);
    const double replyMs = double(clock.nsecsElapsed()) / 1e6;
    const bool drained = waitFor([&] { return savedGroups(home + "/Fenlo.json") == 2; }, 120000);
    const double drainedMs = double(clock.nsecsElapsed()) / 1e6;
    QThread::msleep(200);
    sampling.store(false);
    sampler.join();
    const long rssPeak = statusField(pid, "VmHWM");
    const bool alive = fenlo.state() == QProcess::Running;

    state.SetIterationTime(replyMs / 1000.0);
    state.counters["ThreadsIdle"] = double(threadsIdle);
    state.counters["ThreadsPeak"] = double(threadsPeak);
    state.counters["RssIdleMiB"] = double(rssIdle) / 1024.0;
    state.counters["RssPeakMiB"] = double(rssPeak) / 1024.0;
    state.counters["DrainedMs"] = drainedMs;
    if (reply.errorName() != QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs")) {
      const std::string why = ("unexpected answer: " + reply.errorName() + " " + reply.errorMessage()).toStdString();
      state.SkipWithError(why.c_str());
    }
    else if (!drained || !alive)
      state.SkipWithError(alive ? "the cards were not imported" : "fenlo ended during the call");

    QDBusConnection::disconnectFromBus(QStringLiteral("bench-client"));
    fenlo.terminate();
    if (!fenlo.waitForFinished(30000)) fenlo.kill();
    fenlo.waitForFinished(5000);
    bus.terminate();
    bus.waitForFinished(5000);
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::RegisterBenchmark("LongCall", longCall)->Arg(110000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
