// The whole update request against the throwaway version server, with alerts
// answered as a user would.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include "base/Diagnostics.h"
#include "base/UserDefaults.h"
#include "support/QtPrinters.h"
#include "support/TestSupport.h"
#include "update/SoftwareUpdateRules.h"
#include "update/UpdatePreferences.h"
#include "update/UpdateScheduler.h"
#include "update/support_update.h"

using updatetest::RecordingPrompter;
using updatetest::TestApplication;
using updatetest::versionServer;

namespace {

const QDateTime kNow = QDateTime::fromString("2026-06-30T12:00:00Z", Qt::ISODate);

struct Check {
  Check(const QString& model, const QString& version, std::optional<VersionServerSettings> server)
      : application(model, version), defaults(home.file("settings.json")) {
    // The application's registered defaults for the shared keys.
    defaults.registerDefaults({{UpdatePreferences::kAutomaticallyCheckForUpdates, true},
                               {UpdatePreferences::kSoftwareUpdateInterval, 1},
                               {UpdatePreferences::kLastDateCheckedForUpdates, "0001-01-01T00:00:00Z"}});
    UpdateScheduler::Options options;
    options.server = std::move(server);
    options.now = [] { return kNow; };
    scheduler = std::make_unique<UpdateScheduler>(application, defaults, prompter, options);
  }
  QString lastCheck() const { return defaults.stringForKey(UpdatePreferences::kLastDateCheckedForUpdates); }

  testsupport::TempDir home;
  TestApplication application;
  UserDefaults defaults;
  RecordingPrompter prompter;
  std::unique_ptr<UpdateScheduler> scheduler;
};

std::optional<VersionServerSettings> testServer() { return versionServer().settings; }

const QString kNoNew = SoftwareUpdateRules::noNewVersionTitle();
const QString kConnection = SoftwareUpdateRules::connectionErrorTitle();

TEST(UpdateRequest, UserAskedBranches) {
  FENLO_REQUIRE_VERSION_SERVER();
  struct Case {
    const char* model;
    const char* version;
    QStringList titles;
  };
  const Case cases[] = {
      {"100", "2.0.9", {"Update Information"}},
      {"104", "1.9.9", {"Update Information"}},  // 2.0 is newer than 1.9.9
      {"101", "2.0.0", {kNoNew}},                // 2.0 against 2.0.0: the same
      {"102", "2.0", {kNoNew}},                  // the server's is older
      {"103", "1.5", {"Critical Update Needed"}},
      {"100", "2.0beta", {kNoNew}},
      {"999", "1.0", {kConnection}},             // no row for the model
  };
  for (const Case& c : cases) {
    Check check(c.model, c.version, testServer());
    check.prompter.answers = {"NO"};
    check.scheduler->processUpdateRequest(true);
    EXPECT_EQ(check.prompter.titles, c.titles) << c.model << " " << c.version;
    EXPECT_EQ(check.prompter.downloadsBegun, 0);
  }
}

TEST(UpdateRequest, OfferNamesTheFeeAndYesStartsTheDownload) {
  FENLO_REQUIRE_VERSION_SERVER();
  struct Case {
    const char* model;
    const char* version;
    QString fee;
  };
  const Case cases[] = {
      {"100", "2.0.9", "Updating from version 2.0.9 of Fenlo to version 2.0.10 is a paid update for a charge of $99.\n\n"
                       "This update requires Linux Debian 12\n\n"},
      {"104", "1.9.9", "Updating from version 1.9.9 of Fenlo to version 2.0 is a paid update for a charge of $49.\n\n"
                       "This update requires Linux Debian 12\n\n"},
      {"105", "2.5", "Updating from version 2.5 of Fenlo to version 3.0 is free of charge.\n\n"},  // no charges row
      {"106", "10.2", "Updating from version 10.2 of Fenlo to version 11.0 is a paid update for a charge of $199.\n\n"
                      "This update requires Linux Debian 12\n\n"},  // base "10", not "1"
      {"108", "3.0", ""},  // unknown fee type: no fee text
  };
  for (const Case& c : cases) {
    Check check(c.model, c.version, testServer());
    check.prompter.answers = {"YES"};
    check.scheduler->processUpdateRequest(true);
    ASSERT_EQ(check.prompter.alerts.size(), 1) << c.model;
    const QString server = versionServer().settings.isConfigured() ? check.prompter.alerts[0].section('|', 1, 1) : QString();
    EXPECT_TRUE(server.contains("\n\n" + c.fee + "Would you like to download and install?")) << qPrintable(server);
    EXPECT_TRUE(check.prompter.alerts[0].endsWith("|YES,NO"));
    EXPECT_EQ(check.prompter.downloadsBegun, 1) << c.model;
  }
}

TEST(UpdateRequest, CriticalUpdateYesStartsTheDownload) {
  FENLO_REQUIRE_VERSION_SERVER();
  Check check("103", "1.5", testServer());
  check.prompter.answers = {"YES"};
  check.scheduler->processUpdateRequest(false);
  EXPECT_EQ(check.prompter.alerts,
            QStringList{"Critical Update Needed|" + SoftwareUpdateRules::criticalUpdateMessage("Fenlo", "1.5") + "|YES,NO"});
  EXPECT_EQ(check.prompter.downloadsBegun, 1);
}

TEST(UpdateRequest, AutomaticCheckIsSilentWithoutNews) {
  FENLO_REQUIRE_VERSION_SERVER();
  for (const char* model : {"101", "999"}) {
    Check check(model, "2.0.0", testServer());
    check.scheduler->processUpdateRequest(false);
    EXPECT_TRUE(check.prompter.alerts.isEmpty()) << model;
  }
}

TEST(UpdateRequest, SuccessfulCheckStoresItsDate) {
  FENLO_REQUIRE_VERSION_SERVER();
  Check check("101", "2.0.0", testServer());
  check.scheduler->processUpdateRequest(false);
  EXPECT_EQ(check.lastCheck(), "2026-06-30T12:00:00Z");
  Check failed("999", "2.0.0", testServer());
  failed.scheduler->processUpdateRequest(false);
  EXPECT_EQ(failed.lastCheck(), "0001-01-01T00:00:00Z") << "a failed check leaves the date";
}

TEST(UpdateRequest, AutomaticCheckFollowsTheInterval) {
  FENLO_REQUIRE_VERSION_SERVER();
  struct Case {
    QString last;
    bool offered;
  };
  const Case cases[] = {
      {SoftwareUpdateRules::dateText(kNow.addDays(-27)), false},
      {SoftwareUpdateRules::dateText(kNow.addDays(-29)), true},
      {"garbage", true},  // an unreadable date makes the check due
  };
  for (const Case& c : cases) {
    Check check("100", "2.0.9", testServer());
    check.defaults.setObject(2, UpdatePreferences::kSoftwareUpdateInterval);
    check.defaults.setObject(c.last, UpdatePreferences::kLastDateCheckedForUpdates);
    check.prompter.answers = {"NO"};
    check.scheduler->processUpdateRequest(false);
    EXPECT_EQ(check.prompter.titles, c.offered ? QStringList{"Update Information"} : QStringList{}) << qPrintable(c.last);
  }
}

// A listener that counts who connects: proves what a check contacts.
struct CountingServer {
  CountingServer() {
    listener.listen(QHostAddress::LocalHost, 0);
    settings.host = "127.0.0.1";
    settings.port = listener.serverPort();
    settings.caFile = qEnvironmentVariable("FENLO_TEST_MYSQL_CA", "/etc/ssl/certs/ca-certificates.crt");
    settings.connectTimeoutSeconds = 1;
    settings.readTimeoutSeconds = 1;
  }
  int connections() {
    int n = 0;
    listener.waitForNewConnection(50);
    while (listener.hasPendingConnections()) {
      delete listener.nextPendingConnection();
      ++n;
    }
    return n;
  }
  QTcpServer listener;
  VersionServerSettings settings;
};

TEST(UpdateRequest, AutomaticCheckTurnedOffContactsNothing) {
  CountingServer counting;
  Check check("103", "1.5", counting.settings);
  check.defaults.setObject(false, UpdatePreferences::kAutomaticallyCheckForUpdates);
  check.scheduler->processUpdateRequest(false);
  EXPECT_EQ(counting.connections(), 0);
  EXPECT_TRUE(check.prompter.alerts.isEmpty());
}

TEST(UpdateRequest, BetaAutomaticCheckAsksOnlyTheCriticalQuestion) {
  CountingServer counting;
  Check check("100", "2.0beta", counting.settings);
  check.scheduler->processUpdateRequest(false);
  EXPECT_EQ(counting.connections(), 1);
  EXPECT_TRUE(check.prompter.alerts.isEmpty());
}

TEST(UpdateRequest, NoHostSet) {
  Check automatic("100", "1.0", VersionServerSettings{});
  DiagnosticsCapture capture;
  automatic.scheduler->processUpdateRequest(false);
  EXPECT_TRUE(automatic.prompter.alerts.isEmpty());
  EXPECT_EQ(capture.lines().filter("no version server is set").size(), 1);

  Check asked("100", "1.0", VersionServerSettings{});
  asked.scheduler->processUpdateRequest(true);
  EXPECT_EQ(asked.prompter.alerts,
            QStringList{"No Version Server|No version server is set, so Fenlo cannot check for updates.\nSet the "
                        "server's address in Preferences (Software updates), or as BRNUpdateServerHost in the settings file.|OK"});
}

TEST(UpdateRequest, FailedTlsIsAFailedCheck) {
  FENLO_REQUIRE_VERSION_SERVER();
  VersionServerSettings settings = versionServer().settings;
  settings.caFile = versionServer().otherCa;
  Check check("100", "2.0.9", settings);
  check.scheduler->processUpdateRequest(true);
  EXPECT_EQ(check.prompter.titles, QStringList{kConnection});
}

TEST(UpdateRequest, SettingsFromTheStoreWithoutThePasswordInAnyLine) {
  FENLO_REQUIRE_VERSION_SERVER();
  Check check("100", "2.0.9", std::nullopt);
  const VersionServerSettings& s = versionServer().settings;
  check.defaults.setObject(s.host, UpdatePreferences::kServerHost);
  check.defaults.setObject(s.user, UpdatePreferences::kServerUser);
  check.defaults.setObject(s.password + "x", UpdatePreferences::kServerPassword);
  check.defaults.setObject(s.database, UpdatePreferences::kServerDatabase);
  check.defaults.setObject(int(s.port), UpdatePreferences::kServerPort);
  check.defaults.setObject(s.caFile, UpdatePreferences::kServerCAFile);
  DiagnosticsCapture capture;
  check.scheduler->processUpdateRequest(true);
  EXPECT_EQ(check.prompter.titles, QStringList{kConnection});
  for (const QString& line : capture.lines()) EXPECT_FALSE(line.contains(s.password)) << qPrintable(line);
  for (const QString& alert : check.prompter.alerts) EXPECT_FALSE(alert.contains(s.password));

  check.defaults.setObject(s.password, UpdatePreferences::kServerPassword);
  check.prompter.alerts.clear();
  check.prompter.titles.clear();
  check.prompter.answers = {"NO"};
  check.scheduler->processUpdateRequest(true);
  EXPECT_EQ(check.prompter.titles, QStringList{"Update Information"});
}

TEST(UpdateScheduler, ChecksRunOnAWorkerOneAtATimeWithAlertsOnTheMainThread) {
  // A server that never answers keeps the first check busy.
  CountingServer silent;
  silent.settings.readTimeoutSeconds = 2;
  Check check("100", "2.0.9", silent.settings);
  QElapsedTimer timer;
  timer.start();
  ASSERT_TRUE(check.scheduler->manuallyRequestACheckForUpdates());
  EXPECT_LT(timer.elapsed(), 500) << "the caller does not wait for the server";
  EXPECT_FALSE(check.scheduler->manuallyRequestACheckForUpdates()) << "a second check while one runs";
  check.scheduler->waitUntilIdle();
  EXPECT_EQ(check.prompter.titles, QStringList{kConnection});
  EXPECT_FALSE(check.prompter.calledOffMainThread);
  EXPECT_TRUE(check.scheduler->runAutoCheckForUpdates()) << "free again";
  check.scheduler->waitUntilIdle();
}

}  // namespace
