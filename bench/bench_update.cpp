// One full automatic update check (four questions, one connection each, TLS
// verified) against the version server named by FENLO_BENCH_MYSQL_* (set by
// bench/compare-update.sh), and checks against servers that never answer.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTemporaryDir>

#include "base/Diagnostics.h"
#include "base/UserDefaults.h"
#include "update/BrenlowApplication.h"
#include "update/UpdatePreferences.h"
#include "update/UpdatePrompter.h"
#include "update/UpdateScheduler.h"

namespace {

class BenchApplication : public BrenlowApplication {
 public:
  unsigned application() const override { return 3; }
  QString applicationTitle() const override { return QStringLiteral("Fenlo"); }
  QString applicationId() const override { return QStringLiteral("100"); }  // newer, paid: all four questions
  QString downloadFilePath() const override { return QString(); }
  QString homepage() const override { return QString(); }
  QString defaultLocation() const override { return QString(); }
  QString localVersion() const override { return QStringLiteral("2.0.9"); }
};

class DecliningPrompter : public UpdatePrompter {
 public:
  QString alert(const QString&, const QString&, const QStringList&) override {
    ++alerts;
    return QStringLiteral("NO");
  }
  void beginUpdateDownload() override {}
  int alerts = 0;
};

std::optional<VersionServerSettings> serverFromEnvironment() {
  if (qEnvironmentVariableIsEmpty("FENLO_BENCH_MYSQL_PORT")) return std::nullopt;
  VersionServerSettings s;
  s.host = QStringLiteral("127.0.0.1");
  s.port = qEnvironmentVariable("FENLO_BENCH_MYSQL_PORT").toUInt();
  s.user = qEnvironmentVariable("FENLO_BENCH_MYSQL_USER");
  s.password = qEnvironmentVariable("FENLO_BENCH_MYSQL_PASSWORD");
  s.database = qEnvironmentVariable("FENLO_BENCH_MYSQL_DATABASE");
  s.caFile = qEnvironmentVariable("FENLO_BENCH_MYSQL_CA");
  return s;
}

void runCheck(benchmark::State& state, const VersionServerSettings& server, int expectedAlerts) {
  QTemporaryDir dir;
  UserDefaults defaults(dir.filePath(QStringLiteral("settings.json")));
  defaults.registerDefaults({{UpdatePreferences::kAutomaticallyCheckForUpdates, true},
                             {UpdatePreferences::kSoftwareUpdateInterval, 1}});
  BenchApplication application;
  DecliningPrompter prompter;
  UpdateScheduler::Options options;
  options.server = server;
  UpdateScheduler scheduler(application, defaults, prompter, options);
  for (auto _ : state) {
    defaults.removeObjectForKey(UpdatePreferences::kLastDateCheckedForUpdates);  // due every time
    scheduler.processUpdateRequest(false);
  }
  if (expectedAlerts >= 0 && prompter.alerts != expectedAlerts * int(state.iterations())) {
    state.SkipWithError("the check did not reach the offer");
  }
}

void BM_FullAutomaticCheck(benchmark::State& state) {
  const std::optional<VersionServerSettings> server = serverFromEnvironment();
  if (!server) {
    state.SkipWithError("no version server (run bench/compare-update.sh)");
    return;
  }
  runCheck(state, *server, 1);
}
BENCHMARK(BM_FullAutomaticCheck)->Unit(benchmark::kMillisecond);

// An address that never answers: the connect time-out bounds the check.
void BM_CheckAgainstUnreachableAddress(benchmark::State& state) {
  VersionServerSettings server;
  server.host = QStringLiteral("192.0.2.1");  // TEST-NET-1, never routed
  server.caFile = QStringLiteral("/etc/ssl/certs/ca-certificates.crt");
  runCheck(state, server, 0);
  state.counters["connect_timeout_s"] = server.connectTimeoutSeconds;
}
BENCHMARK(BM_CheckAgainstUnreachableAddress)->Unit(benchmark::kMillisecond)->Iterations(1);

// A server that accepts and then says nothing: the read time-out bounds it.
void BM_CheckAgainstSilentServer(benchmark::State& state) {
  QTcpServer silent;
  silent.listen(QHostAddress::LocalHost, 0);
  VersionServerSettings server;
  server.host = QStringLiteral("127.0.0.1");
  server.port = silent.serverPort();
  server.caFile = QStringLiteral("/etc/ssl/certs/ca-certificates.crt");
  runCheck(state, server, 0);
  state.counters["read_timeout_s"] = server.readTimeoutSeconds;
}
BENCHMARK(BM_CheckAgainstSilentServer)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  Diagnostics::setStandardErrorEnabled(false);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
