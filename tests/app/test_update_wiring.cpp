// The update check, the About window and the companion launcher as the
// application's menus reach them.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>

#include "app/FenloController.h"
#include "app/FenloMainWindow.h"
#include "app/support_app.h"
#include "base/Diagnostics.h"
#include "base/UserDefaults.h"
#include "update/BRNDefinitions.h"
#include "updateui/BRNAboutWindow.h"
#include "updateui/BRNApplicationLauncherController.h"
#include "updateui/BRNSoftwareUpdateWindowController.h"

using apptest::AppHome;

namespace {

QAction* menuItem(FenloController& controller, const char* name) {
  auto* action = controller.windowMain()->findChild<QAction*>(name);
  EXPECT_NE(action, nullptr) << name;
  return action;
}

bool waitUntil(const std::function<bool()>& condition) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > 10000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

TEST(UpdateWiring, StartUpCheckIsSkippedWithOneLineWithoutAServer) {
  DiagnosticsCapture capture;
  AppHome home;
  FenloController& controller = home.start();
  ASSERT_NE(controller.updateController(), nullptr);
  ASSERT_TRUE(waitUntil([&] { return !controller.updateController()->scheduler().isRunning(); }));
  EXPECT_EQ(capture.lines().filter("no version server is set").size(), 1);
  EXPECT_TRUE(home.alerts.isEmpty());
  home.stop();
}

TEST(UpdateWiring, CheckForUpdatesMenuAsksNowAndSaysNoServerIsSet) {
  AppHome home;
  FenloController& controller = home.start();
  ASSERT_TRUE(waitUntil([&] { return !controller.updateController()->scheduler().isRunning(); }));
  menuItem(controller, "actionCheckForUpdates")->trigger();
  ASSERT_TRUE(waitUntil([&] { return !home.alerts.isEmpty(); }));
  // Not the network's fault: the message names the setting to fill in.
  ASSERT_EQ(home.alerts.size(), 1);
  EXPECT_TRUE(home.alerts.first().startsWith("No Version Server|No version server is set")) << qPrintable(home.alerts.first());
  EXPECT_TRUE(home.alerts.first().contains("BRNUpdateServerHost"));
  home.stop();
}

TEST(UpdateWiring, AboutShowsTheBuildsVersionAndLibraries) {
  AppHome home;
  FenloController& controller = home.start();
  menuItem(controller, "actionAbout")->trigger();
  auto* about = controller.windowMain()->findChild<BRNAboutWindow*>();
  ASSERT_NE(about, nullptr);
  EXPECT_TRUE(about->isVisible());
  EXPECT_EQ(about->versionText(), QString("Version ") + FENLO_VERSION);
  EXPECT_TRUE(about->librariesText().contains("FFmpeg"));
  home.stop();
}

TEST(UpdateWiring, LaunchMenuItemsConfigureTheLauncher) {
  AppHome home;
  FenloController& controller = home.start();
  menuItem(controller, "actionLaunchMirefold")->trigger();
  EXPECT_EQ(controller.appLaunchController()->application(), 1u);
  EXPECT_EQ(controller.appLaunchController()->applicationPath(), BRNDefinitions::defaultLocationForApplication(1));
  menuItem(controller, "actionLaunchCaddowPro")->trigger();
  EXPECT_EQ(controller.appLaunchController()->application(), 0u);
  EXPECT_EQ(controller.appLaunchController()->keyForApplication(), "BRNDefaultPathToCaddowPro");
  home.stop();
}

}  // namespace
