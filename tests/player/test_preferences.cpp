// The preferences window shows and stores the settings its controls name.
#include <QCheckBox>
#include <QSpinBox>
#include <QWidget>

#include <gtest/gtest.h>

#include "base/UserDefaults.h"
#include "player/FenloPreferencesController.h"
#include "support/TestSupport.h"

namespace {

// Drives a preferences controller over a file-backed store in a temporary directory, first
// comparing its widgets with the registered defaults, then editing them and reading the same file
// through a second store.
TEST(Preferences, ControlsShowAndStoreTheirSettings) {
  testsupport::TempDir dir;
  UserDefaults store(dir.file(QStringLiteral("settings.json")));
  store.registerDefaults({{QStringLiteral("FenloRecursiveMovieSearch"), true},
                          {QStringLiteral("FenloShowPlaybackControlsAtLoad"), true},
                          {QStringLiteral("BRNSpecifiedSoftwareUpdateInterval"), 1}});
  FenloPreferencesController controller(QStringLiteral("FenloPreferences"), &store);
  // No default is registered for this key, so its checkbox is expected to start unchecked below.
  EXPECT_TRUE(controller.boundKeys().contains(QStringLiteral("FenloHardwareDecoding")));
  auto* recursive = controller.window()->findChild<QCheckBox*>(QStringLiteral("checkRecursiveMovieSearch"));
  auto* hardware = controller.window()->findChild<QCheckBox*>(QStringLiteral("checkHardwareDecoding"));
  auto* interval = controller.window()->findChild<QSpinBox*>(QStringLiteral("spinUpdateInterval"));
  // A fatal assertion, because the lines below dereference all three pointers.
  ASSERT_TRUE(recursive && hardware && interval);
  EXPECT_TRUE(recursive->isChecked());
  EXPECT_FALSE(hardware->isChecked());
  EXPECT_EQ(interval->value(), 1);

  // Each edit differs from the value shown (true to false, false to true, 1 to 7), since Qt emits
  // no change signal for an unchanged value.
  recursive->setChecked(false);
  hardware->setChecked(true);
  interval->setValue(7);
  // This store has no registered defaults and opens while the first is still alive, so the edits
  // must already be on disk.
  UserDefaults reread(dir.file(QStringLiteral("settings.json")));
  EXPECT_FALSE(reread.boolForKey(QStringLiteral("FenloRecursiveMovieSearch")));
  EXPECT_TRUE(reread.boolForKey(QStringLiteral("FenloHardwareDecoding")));
  EXPECT_EQ(reread.integerForKey(QStringLiteral("BRNSpecifiedSoftwareUpdateInterval")), 7);
}

}  // namespace
