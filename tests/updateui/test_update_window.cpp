// The update window end to end: the version server run by the tests, the
// tests' own release server, and alerts answered as a user would.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTimer>

#include "base/UserDefaults.h"
#include "support/QtPrinters.h"
#include "support/TestSupport.h"
#include "ui/AlertPanel.h"
#include "ui_BRNSoftwareUpdateWindow.h"
#include "update/UpdatePreferences.h"
#include "update/support_update.h"
#include "updateui/BRNSoftwareUpdateWindowController.h"

using updatetest::ReleaseServer;
using updatetest::TestApplication;
using updatetest::versionServer;

namespace {

// Turns the event loop until the condition holds, because the results of checks and downloads
// arrive as events. The condition is tested before the clock, so one that already holds succeeds
// at once; after the time limit the result is false, which callers assert on.
bool waitUntil(const std::function<bool()>& condition, int ms = 20000) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// Hidden files are listed too, so a partial download under a dot name would not go unnoticed.
// Sorting by name keeps comparisons stable.
QStringList filesIn(const QString& folder) {
  return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Builds the update window for one model, version and release address, with the user, the folder
// panel, the browser and quitting replaced by recorders. Tests set answers, folder and
// openSucceeds after construction, which works because the callbacks read them when called.
struct Window {
  Window(const QString& model, const QString& version, const QUrl& release)
      : application(model, version), defaults(home.file("settings.json")) {
    application.setDownloadAddress(release.toString());
    BRNSoftwareUpdateWindowController::Options options;
    options.responder = [this](const AlertPanel::Request& request) {
      alerts.append(request.title + "|" + request.message);
      // Answers are used up in order, and once they run out the first button is pressed. With
      // {"YES"}, the offer gets YES and a later failure alert is simply dismissed.
      return answers.isEmpty() ? request.buttons.first() : answers.takeFirst();
    };
    options.chooseFolder = [this](const QString& start) -> std::optional<QString> {
      startFolders.append(start);
      return folder;
    };
    options.openUrl = [this](const QUrl& url) {
      opened.append(url);
      return openSucceeds;
    };
    // Quitting is only counted, so the test process lives on to check the result.
    options.quit = [this] { ++quits; };
    options.scheduler.server = versionServer().settings;
    controller = std::make_unique<BRNSoftwareUpdateWindowController>(application, defaults, options);
  }
  QStringList titles() const {
    QStringList t;
    // Takes what stands before the first bar, so a message may contain bars but a title may not.
    for (const QString& a : alerts) t.append(a.section('|', 0, 0));
    return t;
  }

  // The folders come first because defaults and folder are initialised from them. controller is
  // last and so is destroyed first, before the application, preferences and lists it uses.
  testsupport::TempDir home;
  testsupport::TempDir downloads;
  TestApplication application;
  UserDefaults defaults;
  QStringList alerts;
  QStringList answers;
  QStringList startFolders;
  std::optional<QString> folder = downloads.path();
  QList<QUrl> opened;
  bool openSucceeds = true;
  int quits = 0;
  std::unique_ptr<BRNSoftwareUpdateWindowController> controller;
};

TEST(UpdateWindow, OfferAcceptedDownloadsShowsTheFolderAndQuits) {
  FENLO_REQUIRE_VERSION_SERVER();
  ReleaseServer server;
  ASSERT_TRUE(server.isRunning());
  Window window("100", "2.0.9", server.url("/release.tar.gz"));
  window.answers = {"YES"};
  window.controller->manuallyRequestACheckForUpdates();
  // A second alert would mean that something failed, so it ends the wait early and lets the title
  // check name the problem instead of running into the time limit.
  ASSERT_TRUE(waitUntil([&] { return window.quits > 0 || window.alerts.size() > 1; }));
  EXPECT_EQ(window.titles(), QStringList{"Update Information"});
  const QString file = window.downloads.file("Fenlo.tar.gz");
  EXPECT_EQ(testsupport::readFile(file), ReleaseServer::body());
  // Exactly one file, under its final name: no partial file may remain beside it.
  EXPECT_EQ(filesIn(window.downloads.path()), QStringList{"Fenlo.tar.gz"});
  EXPECT_EQ(window.opened, QList<QUrl>{QUrl::fromLocalFile(window.downloads.path())}) << "the folder, not the file";
  auto& ui = window.controller->ui();
  EXPECT_EQ(ui.textTotalBytes->text(), "300000");
  // 300000 of 300000 bytes gives 100.00, so the label carries two decimals while the progress bar
  // holds the whole number 100.
  EXPECT_EQ(ui.textPercentageCompleted->text(), "100.00 %");
  EXPECT_EQ(ui.textBytesDownloaded->text(), "300000");
  EXPECT_EQ(ui.progressDownload->value(), 100);
  EXPECT_EQ(ui.textDownloadDestination->text(), file);
  EXPECT_EQ(window.defaults.stringForKey(UpdatePreferences::kUpdatesDownloadDirectory), window.downloads.path());
  // The stored date is in year 1 and not today, although a check has just run.
  EXPECT_EQ(window.defaults.stringForKey(UpdatePreferences::kLastDateCheckedForUpdates), "0001-01-01T00:00:00Z");
}

TEST(UpdateWindow, FolderThatCannotBeShownIsSaidAndTheApplicationStays) {
  FENLO_REQUIRE_VERSION_SERVER();
  ReleaseServer server;
  ASSERT_TRUE(server.isRunning());
  Window window("100", "2.0.9", server.url("/release.tar.gz"));
  window.answers = {"YES"};
  // The download itself still succeeds; only showing the folder fails.
  window.openSucceeds = false;
  window.controller->manuallyRequestACheckForUpdates();
  ASSERT_TRUE(waitUntil([&] { return window.alerts.size() == 2; }));
  EXPECT_EQ(window.titles(), (QStringList{"Update Information", "Software Update"}));
  // Quitting depends on the folder having been shown, so a false result from openUrl must keep the
  // application running.
  EXPECT_EQ(window.quits, 0);
}

TEST(UpdateWindow, CancelledFolderPanelHidesTheWindowAndFetchesNothing) {
  FENLO_REQUIRE_VERSION_SERVER();
  ReleaseServer server;
  ASSERT_TRUE(server.isRunning());
  Window window("100", "2.0.9", server.url("/release.tar.gz"));
  window.answers = {"YES"};
  window.folder = std::nullopt;
  window.controller->manuallyRequestACheckForUpdates();
  // Both parts are needed: an idle scheduler alone could also be seen before the check had reached
  // the folder panel.
  ASSERT_TRUE(waitUntil([&] { return !window.startFolders.isEmpty() && !window.controller->scheduler().isRunning(); }));
  EXPECT_FALSE(window.controller->isVisible());
  EXPECT_FALSE(window.controller->downloadInProgress());
  EXPECT_TRUE(filesIn(window.downloads.path()).isEmpty());
}

TEST(UpdateWindow, FailedDownloadSaysSoAndLeavesNothing) {
  FENLO_REQUIRE_VERSION_SERVER();
  ReleaseServer server;
  ASSERT_TRUE(server.isRunning());
  // Each path makes the download fail in its own way. A new Window in each round starts with no
  // alerts and an empty folder, so nothing carries over.
  for (const char* path : {"/missing", "/drop.tar.gz", "/no-length"}) {
    Window window("103", "1.5", server.url(path));  // the critical update
    window.answers = {"YES"};
    window.controller->manuallyRequestACheckForUpdates();
    // The first alert is the offer, answered YES, and the second reports the failure.
    ASSERT_TRUE(waitUntil([&] { return window.alerts.size() == 2; })) << path;
    EXPECT_EQ(window.titles(), (QStringList{"Critical Update Needed", "Download Failed"})) << path;
    EXPECT_TRUE(filesIn(window.downloads.path()).isEmpty()) << path;
    EXPECT_EQ(window.quits, 0);
  }
}

TEST(UpdateWindow, InsecureReleaseAddressIsNotFetched) {
  FENLO_REQUIRE_VERSION_SERVER();
  // The host lies in a range reserved for documentation, so no release server is needed. The plain
  // http scheme is what has to stop the download.
  Window window("103", "1.5", QUrl("http://192.0.2.1/Fenlo.tar.gz"));
  window.answers = {"YES"};
  window.controller->manuallyRequestACheckForUpdates();
  ASSERT_TRUE(waitUntil([&] { return window.alerts.size() == 2; }));
  EXPECT_EQ(window.titles()[1], "Download Failed");
  EXPECT_TRUE(filesIn(window.downloads.path()).isEmpty());
}

TEST(UpdateWindow, ClosingDuringADownloadAsksFirst) {
  FENLO_REQUIRE_VERSION_SERVER();
  ReleaseServer server;
  ASSERT_TRUE(server.isRunning());
  Window window("103", "1.5", server.url("/slow.tar.gz"));
  window.answers = {"YES"};
  window.controller->manuallyRequestACheckForUpdates();
  // Waits until a file exists as well, so that the empty folder at the end proves it was removed
  // and not that it was never created.
  ASSERT_TRUE(waitUntil([&] { return window.controller->downloadInProgress() && filesIn(window.downloads.path()).size() == 1; }));
  // The first YES was used up by the offer, so each closing question needs an answer of its own.
  window.answers = {"NO"};
  // NO must refuse the close and leave both the window and the transfer as they were.
  EXPECT_FALSE(window.controller->close());
  EXPECT_TRUE(window.controller->isVisible());
  EXPECT_TRUE(window.controller->downloadInProgress());
  EXPECT_EQ(window.alerts.last(), "Download In Progress|The download of a software update is currently in progress.\nCancel and Close?");
  window.answers = {"YES"};
  // killModal asks the same question, and YES cancels the download. Its end is waited for
  // separately, because it may come after the call returns.
  EXPECT_TRUE(window.controller->killModal());
  ASSERT_TRUE(waitUntil([&] { return !window.controller->downloadInProgress(); }));
  EXPECT_FALSE(window.controller->isVisible());
  EXPECT_TRUE(filesIn(window.downloads.path()).isEmpty());
  // Gives a late failure report the chance to arrive before the alerts are counted.
  QCoreApplication::processEvents();
  // The three are the critical offer and the two closing questions; a fourth would be a failure
  // alert for the cancelled download.
  EXPECT_EQ(window.titles().size(), 3) << "no alert after a cancel the user chose";
}

TEST(UpdateWindow, WindowStaysResponsiveWhileTheServerIsSilent) {
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
  // Lends only its application, preferences and alert list; the controller under test is the
  // second one, built below with the silent server's settings.
  Window window("100", "2.0.9", QUrl());
  VersionServerSettings settings;
  settings.host = "127.0.0.1";
  settings.port = silent.serverPort();
  settings.caFile = qEnvironmentVariable("FENLO_TEST_MYSQL_CA", "/etc/ssl/certs/ca-certificates.crt");
  settings.readTimeoutSeconds = 1;
  BRNSoftwareUpdateWindowController::Options options;
  options.responder = [&](const AlertPanel::Request& r) { window.alerts.append(r.title + "|" + r.message); return QString("OK"); };
  options.scheduler.server = settings;
  BRNSoftwareUpdateWindowController controller(window.application, window.defaults, options);
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  // A tick every 20 ms gives about 50 during the one-second read time-out. Asking for more than 20
  // leaves room for a slow machine, while a blocked event loop would deliver hardly any.
  timer.start(20);
  controller.manuallyRequestACheckForUpdates();
  ASSERT_TRUE(waitUntil([&] { return !window.alerts.isEmpty(); }));
  EXPECT_EQ(window.titles(), QStringList{"Connection Error"});
  EXPECT_GT(ticks, 20) << "the event loop ran while the check waited";
}

TEST(AlertPanel, ServerTextIsShownAsCharactersAndTheButtonPressedIsAnswered) {
  const QString markup = "Requires <b>Debian</b> <a href='x'>12</a>";
  QString seenText;
  // Starts as the opposite of what is expected, so the check below cannot pass unless the box was
  // really inspected.
  Qt::TextFormat seenFormat = Qt::RichText;
  // The timer must be set before run(), which does not return until the box is answered; the
  // callback then fires inside the box's own event loop.
  QTimer::singleShot(50, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    seenText = box->text();
    seenFormat = box->textFormat();
    for (QAbstractButton* button : box->buttons()) {
      // NO is the second button, so getting it back shows that the pressed button is returned and
      // not simply the first.
      if (button->text() == "NO") button->click();
    }
  });
  const QString answer = AlertPanel::run(nullptr, {"Update Information", markup, {"YES", "NO"}});
  EXPECT_EQ(answer, "NO");
  EXPECT_EQ(seenFormat, Qt::PlainText);
  // The tags must come through unchanged. Containment is enough, so the box may show other text
  // around the message.
  EXPECT_TRUE(seenText.contains(markup));
}

}  // namespace
