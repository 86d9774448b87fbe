// The preferences window of the running application: reached from the menu
// (Ctrl+,), its changes applied at once and kept across a restart.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QKeySequence>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>

#include <gtest/gtest.h>

#include "app/FenloMainWindow.h"
#include "library/FenloPreferences.h"
#include "support_app.h"
#include "ui/ClipTableView.h"
#include "ui/FenloPreferencesController.h"
#include "ui/ThumbnailCollectionView.h"
#include "updateui/BRNApplicationLauncherController.h"

namespace {

template <typename T>
T* child(QWidget* window, const char* name) {
  T* found = window->findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(found, nullptr) << name;
  return found;
}

void type(QLineEdit* edit, const QString& text) {
  edit->setText(text);
  Q_EMIT edit->editingFinished();
}

TEST(PreferencesWindowTest, OpenedFromTheMenuAppliedAtOnceAndKeptAcrossARestart) {
  apptest::AppHome home;
  FenloController& controller = home.start();
  FenloMainWindow* main = controller.windowMain();
  QAction* item = child<QAction>(main, "actionPreferences");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->shortcut(), QKeySequence(QStringLiteral("Ctrl+,")));
  item->trigger();
  QWidget* prefs = controller.preferencesController()->window();
  ASSERT_TRUE(prefs->isVisible());

  // The clip view changes as the choice is made.
  ASSERT_EQ(main->viewVideoList()->currentWidget(), main->collectionThumbnails());
  auto* view = child<QComboBox>(prefs, "comboItemView");
  view->setCurrentIndex(0);
  Q_EMIT view->activated(0);
  EXPECT_EQ(main->viewVideoList()->currentWidget(), main->tableItemListView());
  // A new thumbnails folder is made at once.
  const QString posters = home.root.file("posters");
  type(child<QLineEdit>(prefs, "editThumbnailsFolder"), posters);
  EXPECT_TRUE(QFileInfo(posters).isDir());
  EXPECT_EQ(controller.thumbnailsFolder(), posters);
  child<QCheckBox>(prefs, "checkShowTimecodeAtLoad")->setChecked(true);
  child<QCheckBox>(prefs, "checkRecursiveMovieSearch")->setChecked(false);
  auto* interval = child<QComboBox>(prefs, "comboUpdateInterval");
  interval->setCurrentIndex(0);
  Q_EMIT interval->activated(0);

  // The purchase page's button works only while its address is set.
  BRNApplicationLauncherController* launcher = controller.appLaunchController();
  auto* purchase = child<QPushButton>(launcher, "buttonPurchase");
  launcher->configureForApplication(1);
  EXPECT_EQ(home.store->stringForKey("BRNHomepageForMirefold"), QString());
  EXPECT_FALSE(purchase->isEnabled());
  type(child<QLineEdit>(prefs, "editHomepageForMirefold"), "https://example.org/mirefold");
  EXPECT_TRUE(purchase->isEnabled());
  type(child<QLineEdit>(prefs, "editHomepageForMirefold"), "");
  EXPECT_FALSE(purchase->isEnabled());

  item->trigger();
  EXPECT_FALSE(prefs->isVisible());
  home.stop();

  FenloController& again = home.start();
  EXPECT_EQ(again.windowMain()->viewVideoList()->currentWidget(), again.windowMain()->tableItemListView());
  EXPECT_EQ(home.store->integerForKey(FenloPreferences::kItemViewIndex), 0);
  EXPECT_TRUE(home.store->boolForKey(FenloPreferences::kShowTimecodeAtLoad));
  EXPECT_FALSE(home.store->boolForKey(FenloPreferences::kRecursiveMovieSearch));
  EXPECT_EQ(home.store->integerForKey(FenloPreferences::kSoftwareUpdateInterval), 0);
  again.toggleFenloPreferences();
  QWidget* shown = again.preferencesController()->window();
  EXPECT_EQ(child<QComboBox>(shown, "comboItemView")->currentIndex(), 0);
  EXPECT_TRUE(child<QCheckBox>(shown, "checkShowTimecodeAtLoad")->isChecked());
  EXPECT_FALSE(child<QCheckBox>(shown, "checkRecursiveMovieSearch")->isChecked());
  EXPECT_EQ(child<QComboBox>(shown, "comboUpdateInterval")->currentIndex(), 0);
}

}  // namespace
