// The main window on a restored library: groups in the list, the last group's
// clips with their posters in the icon view; closing it ends cleanly.
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QListView>
#include <QStackedWidget>
#include <QTableView>

#include <gtest/gtest.h>

#include "app/FenloAppDelegate.h"
#include "app/FenloMainWindow.h"
#include "library/FenloPreferences.h"
#include "base/Diagnostics.h"
#include "ui/CellListModel.h"
#include "ui/ImageTextCell.h"
#include "ui/ClipTableView.h"
#include "ui/ThumbnailCollectionView.h"
#include "ui/ThumbnailItemModel.h"
#include "support_app.h"

using apptest::AppHome;
using apptest::makeClip;
using apptest::waitUntil;

TEST(MainWindowTest, ShowsRestoredGroupsAndTheirPosters) {
  FENLO_REQUIRE_TOOL("ffmpeg");
  Diagnostics::setStandardErrorEnabled(false);
  AppHome home;
  const QStringList cards{home.folder("CARD_A"), home.folder("CARD_B")};
  ASSERT_TRUE(makeClip(cards[0] + "/A001.mov", 1.0, "640x360"));
  ASSERT_TRUE(makeClip(cards[0] + "/A002.mov", 1.0, "640x360"));
  ASSERT_TRUE(makeClip(cards[1] + "/B001.mp4", 1.0, "640x360"));
  {
    FenloController& first = home.start(60000);
    for (const QString& card : cards) first.createGroupForItemAtPath(card, false);
    ASSERT_TRUE(waitUntil([&] { return home.store->dictionaryForKey("FenloMovieGroups").size() == 2; }));
    home.stop();
  }

  FenloController& controller = home.start(60000);
  FenloAppDelegate delegate(&controller);
  FenloMainWindow* window = delegate.window();
  ASSERT_NE(window, nullptr);
  window->resize(1100, 600);
  window->show();
  delegate.applicationDidFinishLaunching();
  ASSERT_TRUE(waitUntil([&] { return controller.controllerCells()->rowCount() == 2 && controller.loadedGroup(); }));

  // The icon view is the registered choice; the last restored group is on show.
  EXPECT_EQ(window->viewVideoList()->currentWidget(), window->collectionThumbnails());
  const MovieGroupPtr shown = controller.loadedGroup();
  EXPECT_EQ(controller.controllerThumbnail()->rowCount(), shown->numberOfMovies());
  const QModelIndex first = controller.controllerThumbnail()->index(0, ThumbnailItemModel::Name);
  EXPECT_EQ(first.data(Qt::DisplayRole).toString(), shown->groupMovies().first()->movieTag());
  // Posters are decoded off the main thread: the decoration arrives shortly.
  EXPECT_TRUE(waitUntil([&] { return !first.data(Qt::DecorationRole).value<QImage>().isNull(); }, 10000));
  EXPECT_EQ(QImage(shown->groupMovies().first()->imagePath()).size(), QSize(256, 144));

  // Group rows answer their title and clip count.
  const QVariant row = controller.controllerCells()->objectAt(0);
  const MovieGroupPtr group = row.value<MovieGroupPtr>();
  EXPECT_EQ(controller.primaryTextForCell(row).value(), group->groupTitle());
  // ... and, once its card check ends, the card's state.
  const int clips = group->numberOfMovies();
  const QString whole = clips == 1 ? QStringLiteral("1 files · 1 clip, present")
                                   : QStringLiteral("%1 files · %1 clips, all present").arg(clips);
  EXPECT_TRUE(waitUntil([&] { return controller.secondaryTextForCell(row).value() == whole; }))
      << qPrintable(controller.secondaryTextForCell(row).value());
  // A row whose group left the library draws nothing.
  EXPECT_FALSE(controller.primaryTextForCell(QVariant::fromValue(MovieGroup::create())).has_value());

  // Choosing the other group shows its clips; the list view shows the same rows.
  const int other = controller.movieGroups().indexOf(shown) == 0 ? 1 : 0;
  controller.tableViewClicked(other);
  EXPECT_EQ(controller.loadedGroup(), controller.movieGroups().at(other));
  home.store->setObject(0, FenloPreferences::kItemViewIndex);
  controller.changeVisibleItemListView();
  EXPECT_EQ(window->viewVideoList()->currentWidget(), window->tableItemListView());
  EXPECT_EQ(window->tableItemListView()->model()->rowCount(), controller.movieGroups().at(other)->numberOfMovies());
  controller.tableViewClicked(-1);  // empty area: nothing changes
  EXPECT_EQ(controller.loadedGroup(), controller.movieGroups().at(other));

  home.store->setObject(-3, FenloPreferences::kItemViewIndex);
  controller.changeVisibleItemListView();
  EXPECT_EQ(window->viewVideoList()->currentWidget(), window->collectionThumbnails());
  controller.tableViewClicked(controller.movieGroups().indexOf(shown));

  // A picture of the window for a person to look at.
  waitUntil([] { return false; }, 300);
  const QString shot = apptest::buildDir() + "/tests/app/main-window.png";
  const QPixmap picture = window->grab();
  EXPECT_FALSE(picture.isNull());
  EXPECT_TRUE(picture.toImage().save(shot, "PNG")) << shot.toStdString();

  // Closing the window ends the application's loop and saves nothing more.
  window->close();
  delegate.applicationWillTerminate();
  EXPECT_TRUE(controller.defaultsSaved());
  EXPECT_EQ(controller.activeBackgroundThreads(), 0);
  Diagnostics::setStandardErrorEnabled(true);
}
