// The companion launcher with real executables, and the About window.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QRegularExpression>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QtGlobal>

#include "base/UserDefaults.h"
#include "support/QtPrinters.h"
#include "support/TestSupport.h"
#include "ui_BRNApplicationLauncher.h"
#include "update/BRNDefinitions.h"
#include "updateui/BRNAboutWindow.h"
#include "updateui/BRNApplicationLauncherController.h"
#include "updateui/LibraryVersions.h"

namespace {

// Polls for the file while keeping the Qt event loop turning, and gives up after ten seconds. A
// file that is already there returns true at once, so the path must not be left over from an
// earlier run.
bool waitForFile(const QString& path) {
  QElapsedTimer timer;
  timer.start();
  while (!QFile::exists(path)) {
    if (timer.elapsed() > 10000) return false;
    // The 20 ms is an upper bound on event handling, not a sleep: the call returns as soon as
    // nothing is pending.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// An executable companion that leaves a mark when it runs, with its arguments.
// The mark appears whole (written beside it, then renamed), so a waiter never
// reads it half written.
QString makeCompanion(const testsupport::TempDir& dir, const QString& name, const QString& mark) {
  const QString path = dir.file(name);
  // The script writes "$#", the number of arguments it received, so a start without arguments
  // leaves "0". One arg() call fills all three %1 places. The mark sits inside single quotes in
  // the script, so its path must not contain one.
  testsupport::writeFile(path, QStringLiteral("#!/bin/sh\necho \"$#\" > '%1.part' && mv '%1.part' '%1'\n").arg(mark).toUtf8());
  // Without the owner's execute bit the launcher would treat the script as not runnable.
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return path;
}

// Holds a launcher controller whose alerts, file panel and browser are replaced by recorders, so a
// test runs without a user. The callbacks capture this, so the object must stay where it was
// built.
struct Launcher {
  Launcher() : defaults(home.file("settings.json")) {
    BRNApplicationLauncherController::Options options;
    // Answers with the first button at once, so an alert is recorded and never blocks the test.
    options.responder = [this](const AlertPanel::Request& r) {
      alerts.append(r.title + "|" + r.message);
      return r.buttons.first();
    };
    // Reads chosen at the time of the call, so a test may set it after construction. Left unset,
    // it returns no path.
    options.choosePath = [this](const QString& message, const QString&) {
      messages.append(message);
      return chosen;
    };
    options.openUrl = [this](const QUrl& url) {
      opened.append(url);
      return true;
    };
    controller = std::make_unique<BRNApplicationLauncherController>(defaults, options);
  }
  // The order of these members matters. home must exist before defaults, which keeps its settings
  // file there, and controller comes last so that it is destroyed first, while the preferences and
  // the lists its callbacks write to are still alive.
  testsupport::TempDir home;
  testsupport::TempDir apps;
  UserDefaults defaults;
  QStringList alerts;
  QStringList messages;
  QList<QUrl> opened;
  std::optional<QString> chosen;
  std::unique_ptr<BRNApplicationLauncherController> controller;
};

TEST(CompanionTable, CodesTitlesLocationsAndKeys) {
  const QString bin = BRNDefinitions::installedExecutablesFolder();
  EXPECT_EQ(BRNDefinitions::titleForApplication(0), "Caddow Pro");
  EXPECT_EQ(BRNDefinitions::titleForApplication(1), "Mirefold");
  EXPECT_EQ(BRNDefinitions::titleForApplication(2), "Tarnwick");
  EXPECT_EQ(BRNDefinitions::titleForApplication(3), "Fenlo");
  // A code past the last companion gives the text "N/A", not an empty string, and the default
  // location does the same for code 9.
  EXPECT_EQ(BRNDefinitions::titleForApplication(4), "N/A");
  EXPECT_EQ(BRNDefinitions::defaultLocationForApplication(0), bin + "/caddow-pro");
  EXPECT_EQ(BRNDefinitions::defaultLocationForApplication(1), bin + "/mirefold");
  EXPECT_EQ(BRNDefinitions::defaultLocationForApplication(9), "N/A");
  EXPECT_EQ(BRNDefinitions::pathPreferenceKeyForApplication(0), "BRNDefaultPathToCaddowPro");
  EXPECT_EQ(BRNDefinitions::pathPreferenceKeyForApplication(1), "BRNDefaultPathToMirefold");
  // Code 2 has a title but no preference key. isNull() is stricter than a comparison with "",
  // which an empty but non-null string would also pass.
  EXPECT_TRUE(BRNDefinitions::pathPreferenceKeyForApplication(2).isNull());
  EXPECT_EQ(BRNDefinitions::pathPreferenceKeyForApplication(3), "BRNDefaultPathToFenlo");
}

TEST(Launcher, NotFoundThenBrowsedThenLaunchedAndRemembered) {
  Launcher launcher;
  launcher.controller->configureForApplication(1);
  EXPECT_EQ(launcher.controller->applicationPath(), BRNDefinitions::defaultLocationForApplication(1));
  // A machine that really has the companion installed would start it here, so this part runs only
  // where the default location is empty.
  if (!QFile::exists(launcher.controller->applicationPath())) {
    EXPECT_FALSE(launcher.controller->loadPanelForApplication());
    EXPECT_TRUE(launcher.controller->isVisible()) << "the window comes forward";
  }
  auto& ui = launcher.controller->ui();
  // These texts are expected even when the block above was skipped, so configureForApplication
  // must set them by itself, whether or not the companion is found.
  EXPECT_EQ(ui.textInstructions->text(), "Mirefold could not be found.  Please browse to the correct location of the application.");
  EXPECT_EQ(ui.textPathLabel->text(), "Path to Mirefold");
  EXPECT_EQ(ui.textPurchaseMessage->text(),
            "A valid copy of Mirefold could not be found.  To purchase Mirefold please click the button below and you "
            "will be redirected to the purchase page for Mirefold");

  const QString mark = launcher.apps.file("ran");
  launcher.chosen = makeCompanion(launcher.apps, "mirefold", mark);
  launcher.controller->browseForApplication();
  EXPECT_EQ(launcher.messages, QStringList{"Please select the location of Mirefold"});
  EXPECT_EQ(launcher.defaults.stringForKey("BRNDefaultPathToMirefold"), *launcher.chosen);

  // Configuring again stands for a later launch: the path now has to come from the preference that
  // browsing stored.
  launcher.controller->configureForApplication(1);
  EXPECT_TRUE(launcher.controller->loadPanelForApplication());
  // The companion is a separate process, so a true result from the load does not mean that it has
  // already written its mark.
  ASSERT_TRUE(waitForFile(mark));
  EXPECT_EQ(testsupport::readFile(mark).trimmed(), "0") << "no arguments";
  EXPECT_FALSE(launcher.controller->isVisible());
  EXPECT_TRUE(launcher.alerts.isEmpty());
}

TEST(Launcher, PathWithShellCharactersIsRunAsItsOwnName) {
  Launcher launcher;
  const QString mark = launcher.apps.file("ran");
  // A shell would run "touch" here; an argument vector runs the file itself.
  const QString path = makeCompanion(launcher.apps, "caddow; touch pwned", mark);
  // Storing the path directly skips the file panel; configureForApplication picks it up from the
  // preferences.
  launcher.defaults.setObject(path, "BRNDefaultPathToCaddowPro");
  launcher.controller->configureForApplication(0);
  EXPECT_TRUE(launcher.controller->loadPanelForApplication());
  // A shell would split the name at the semicolon and look for a file ending in "caddow", so the
  // mark would never appear.
  ASSERT_TRUE(waitForFile(mark));
  // A relative "touch pwned" would write to whatever the working directory was, so two likely
  // folders are looked at.
  EXPECT_FALSE(QFile::exists(QDir::homePath() + "/pwned"));
  EXPECT_FALSE(QFile::exists(launcher.apps.file("pwned")));
}

TEST(Launcher, WhatIsNotARunnableFileBringsTheWindowForward) {
  Launcher launcher;
  const QString plain = launcher.apps.file("not-executable");
  testsupport::writeFile(plain, "#!/bin/sh\n");
  // Three different reasons to refuse: a folder, which normally carries execute permission and so
  // needs a check of its own, a file without the execute bit, and a path where nothing exists.
  for (const QString& path : {launcher.apps.path(), plain, launcher.apps.file("absent")}) {
    launcher.defaults.setObject(path, "BRNDefaultPathToCaddowPro");
    launcher.controller->configureForApplication(0);
    // The window shown in the previous round would otherwise satisfy the visibility check of this
    // one.
    launcher.controller->hide();
    EXPECT_FALSE(launcher.controller->loadPanelForApplication()) << qPrintable(path);
    EXPECT_TRUE(launcher.controller->isVisible()) << qPrintable(path);
  }
  // A path that cannot be run only brings the window forward; the alert is kept for a start that
  // was tried and failed.
  EXPECT_TRUE(launcher.alerts.isEmpty());
}

TEST(Launcher, FailedStartIsAlertedAndNotRemembered) {
  Launcher launcher;
  // Executable, but no program format the system can run.
  const QString broken = launcher.apps.file("broken");
  // The literal is split because a hex escape takes every hex digit that follows, and the E of ELF
  // is one. The length is 1 byte for the escape plus 11 for "ELF garbage", 12 in all.
  testsupport::writeFile(broken, QByteArray("\x7f" "ELF garbage", 12));
  QFile::setPermissions(broken, QFile::ReadOwner | QFile::ExeOwner);
  launcher.controller->configureForApplication(0);
  // The path goes into the field and not into the preferences, so the last check can tell whether
  // the failed launch stored it.
  launcher.controller->ui().textApplicationPath->setText(broken);
  EXPECT_FALSE(launcher.controller->loadPanelForApplication());
  // Stops here if there is no alert, because the next line reads the first one.
  ASSERT_EQ(launcher.alerts.size(), 1);
  EXPECT_TRUE(launcher.alerts[0].startsWith("Launch Error|Caddow Pro could not be started from " + broken));
  EXPECT_TRUE(launcher.controller->isVisible());
  EXPECT_NE(launcher.defaults.stringForKey("BRNDefaultPathToCaddowPro"), broken);
}

TEST(Launcher, PurchasePageOpensOnlyWebAddresses) {
  Launcher launcher;
  launcher.controller->configureForApplication(1);
  // A script address, a local file and an empty string must each be refused with an alert of its
  // own, which makes three, and none may reach openUrl.
  for (const char* address : {"javascript:alert(1)", "file:///etc/passwd", ""}) {
    launcher.defaults.setObject(address, "BRNHomepageForMirefold");
    launcher.controller->openPurchasePage();
  }
  EXPECT_TRUE(launcher.opened.isEmpty());
  EXPECT_EQ(launcher.alerts.size(), 3);
  launcher.defaults.setObject("https://example.org/mirefold", "BRNHomepageForMirefold");
  launcher.controller->openPurchasePage();
  // The list holds exactly this one entry, which also confirms that none of the refused addresses
  // was opened.
  EXPECT_EQ(launcher.opened, QList<QUrl>{QUrl("https://example.org/mirefold")});
}

TEST(AboutWindow, ShowsVersionBuildDateAndLinkedLibraries) {
  BRNAboutWindow about("Fenlo", FENLO_VERSION);
  EXPECT_EQ(about.versionText(), QString("Version ") + FENLO_VERSION);
  // Requires year-month-day order; the form of the compiler's __DATE__, with the month as a word,
  // would not parse.
  EXPECT_TRUE(QDate::fromString(BRNAboutWindow::buildDate(), Qt::ISODate).isValid()) << qPrintable(BRNAboutWindow::buildDate());
  const QString libraries = about.librariesText();
  // qVersion() reports the Qt library loaded at run time, not the headers used for the build.
  EXPECT_TRUE(libraries.contains(QString("Qt ") + qVersion()));
  EXPECT_TRUE(libraries.contains("FFmpeg 5.") || libraries.contains("FFmpeg n")) << qPrintable(libraries);
  EXPECT_TRUE(libraries.contains("libmpv client API 2.")) << qPrintable(libraries);
  // Asks for three dotted parts, so a packed number such as 20914 would not pass.
  EXPECT_TRUE(libraries.contains(QRegularExpression("libxml2 2\\.\\d+\\.\\d+"))) << qPrintable(libraries);
}

}  // namespace
