// The private temporary folder, the thumbnails folder, the move out of the
// old images folder and the clean-up at start.
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "library/FenloPreferences.h"
#include "update/BRNDefinitions.h"
#include "base/Diagnostics.h"
#include "support/ImageBytes.h"
#include "support_app.h"

using apptest::AppHome;

namespace {

using testsupport::modeOf;
using testsupport::pngBytes;
using testsupport::userName;

}  // namespace

TEST(StartupFoldersTest, FreshStartMakesBothFoldersAndAnEmptyLibrary) {
  AppHome home;
  FenloController& controller = home.start();
  controller.loadDefaults();
  const QString expected = home.temporary + "/Fenlo-" + userName();
  EXPECT_EQ(controller.tempDirectory(), expected);
  EXPECT_TRUE(QFileInfo(expected).isDir());
  EXPECT_EQ(modeOf(expected), 0700u);
  EXPECT_TRUE(QFileInfo(home.thumbnails).isDir());
  EXPECT_TRUE(controller.movieGroups().isEmpty());
  EXPECT_TRUE(controller.thumbnailItems().isEmpty());
  EXPECT_EQ(controller.pathToPlayerExecutable(), home.bundle + "/fenlo-player");
}

TEST(StartupFoldersTest, RegisteredDefaultsAreNeverWritten) {
  AppHome home;
  FenloController& controller = home.start();
  const QVariantMap defaults = FenloPreferences::defaultFenloPreferences(QDir::homePath());
  EXPECT_EQ(defaults.value("FenloItemViewIndex").toInt(), 1);
  EXPECT_TRUE(defaults.value("FenloRecursiveMovieSearch").toBool());
  EXPECT_EQ(defaults.value("FenloThumbnailsFolder").toString(), QDir::homePath() + "/FenloThumbnails");
  EXPECT_EQ(defaults.value("BRNUpdatesDownloadDirectory").toString(), QDir::homePath() + "/Desktop");
  EXPECT_EQ(defaults.value("BRNDefaultPathToCaddowPro").toString(), BRNDefinitions::defaultLocationForApplication(0));
  EXPECT_TRUE(defaults.value("BRNDefaultPathToCaddowPro").toString().endsWith("/bin/caddow-pro"));
  EXPECT_TRUE(defaults.value("FenloShowPlaybackControlsAtLoad").toBool());
  EXPECT_FALSE(defaults.value("FenloShowMetadataAtLoad").toBool());
  EXPECT_EQ(defaults.size(), 16);
  EXPECT_TRUE(controller.userDefaults().boolForKey("BRNAutomaticallyCheckForUpdates"));
  home.stop();
  // Only the thumbnails folder the test set is in the file.
  const QByteArray file = testsupport::readFile(home.settingsPath);
  EXPECT_FALSE(file.contains("FenloRecursiveMovieSearch"));
  EXPECT_TRUE(file.contains("FenloThumbnailsFolder"));
}

TEST(StartupFoldersTest, TemporaryFolderThatIsALinkOrForeignIsNotUsed) {
  const struct {
    const char* name;
    bool link;
  } cases[] = {{"symbolic link", true}, {"other owner", false}};
  for (const auto& c : cases) {
    AppHome home;
    const QString wanted = home.temporary + "/Fenlo-" + userName();
    const QString elsewhere = home.folder("attacker");
    if (c.link) {
      ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), QFile::encodeName(wanted).constData()), 0);
    } else {
      if (::geteuid() != 0) GTEST_SKIP() << "changing a folder's owner needs root";
      ASSERT_TRUE(QDir().mkpath(wanted));
      ASSERT_EQ(::chown(QFile::encodeName(wanted).constData(), 65534, 65534), 0);
    }
    DiagnosticsCapture log;
    FenloController& controller = home.start();
    const QString used = controller.tempDirectory();
    EXPECT_NE(used, wanted) << c.name;
    EXPECT_TRUE(used.startsWith(wanted + "-")) << qPrintable(used);
    EXPECT_EQ(modeOf(used), 0700u);
    EXPECT_EQ(QFileInfo(used).ownerId(), ::geteuid());
    EXPECT_EQ(log.lines().filter("temporary folder").size(), 1) << c.name;
    // Clean-up never reaches into the planted folder.
    ASSERT_TRUE(testsupport::writeFile(elsewhere + "/keep.png", pngBytes()));
    controller.removeTemporaryItemsFromTempFolder();
    EXPECT_TRUE(QFileInfo::exists(elsewhere + "/keep.png"));
  }
}

TEST(StartupFoldersTest, TemporaryFolderWithLooseModeIsTightened) {
  AppHome home;
  const QString wanted = home.temporary + "/Fenlo-" + userName();
  ASSERT_TRUE(QDir().mkpath(wanted));
  ::chmod(QFile::encodeName(wanted).constData(), 0777);
  FenloController& controller = home.start();
  EXPECT_EQ(controller.tempDirectory(), wanted);
  EXPECT_EQ(modeOf(wanted), 0700u);
}

// The thumbnails folder is a setting; pointed at a folder of the user's own
// files, the clean-up at start deletes only the images Fenlo wrote there.
TEST(StartupFoldersTest, CleanUpNeverTouchesTheUsersOwnFiles) {
  AppHome home;
  const QString users = home.folder("Pictures");
  const QString outside = home.folder("outside");
  ASSERT_TRUE(testsupport::writeFile(users + "/holiday.png", pngBytes()));
  ASSERT_TRUE(testsupport::writeFile(users + "/notes.txt", "mine"));
  ASSERT_TRUE(testsupport::writeFile(users + "/A001.MOV.png", pngBytes()));  // an image named like a poster
  ASSERT_TRUE(QDir().mkpath(users + "/album"));
  ASSERT_TRUE(testsupport::writeFile(users + "/album/inner.png", pngBytes()));
  ASSERT_TRUE(testsupport::writeFile(outside + "/target.png", pngBytes()));
  ASSERT_EQ(::symlink(QFile::encodeName(outside + "/target.png").constData(), QFile::encodeName(users + "/link.png").constData()), 0);

  FenloController::Options options;
  UserDefaults store(home.settingsPath);
  store.setObject(users, FenloPreferences::kThumbnailsFolder);
  options.userDefaults = &store;
  options.bundlePath = home.bundle;
  options.temporaryRoot = home.temporary;
  FenloController controller(options);
  controller.awakeFromNib();
  ASSERT_EQ(controller.thumbnailsFolder(), users);

  // Fenlo writes two posters (the name A001.MOV.png is taken, so -2 is used) and a
  // group image; only the group image and one poster are referenced.
  const QString clip = home.folder("card") + "/A001.MOV";
  ASSERT_TRUE(apptest::makeClip(clip));
  const QString unreferenced = controller.writeMoviePosterToDiskForMoviePath(clip);
  const QString referenced = controller.writeMoviePosterToDiskForMoviePath(clip);
  ASSERT_EQ(unreferenced, users + "/A001.MOV-2.png");
  ASSERT_EQ(referenced, users + "/A001.MOV-3.png");
  auto group = MovieGroup::create();
  group->setRootPath(home.root.file("card"));
  group->setGroupTitle("card");
  group->setGroupMovies({MovieThumbnail::create(referenced, clip)});
  controller.createImageForGroup(group);
  ASSERT_FALSE(group->groupImagePath().isEmpty());
  controller.saveGroupToDefaults(group);
  controller.loadDefaults();
  // A user's file with a name Fenlo once wrote and then lost is not Fenlo's,
  // even when it is an image too.
  ASSERT_TRUE(QFile::remove(unreferenced));
  ASSERT_TRUE(testsupport::writeFile(unreferenced, pngBytes() + "user's own file now"));
  const QString alsoMine = controller.writeMoviePosterToDiskForMoviePath(clip);

  controller.removeTemporaryItemsFromTempFolder();

  for (const char* name : {"holiday.png", "notes.txt", "A001.MOV.png", "album/inner.png", "link.png"})
    EXPECT_TRUE(QFileInfo(users + "/" + name).exists() || QFileInfo(users + "/" + name).isSymLink()) << name;
  EXPECT_TRUE(QFileInfo(users + "/link.png").isSymLink());
  EXPECT_TRUE(QFileInfo::exists(outside + "/target.png"));
  EXPECT_TRUE(testsupport::readFile(unreferenced).endsWith("user's own file now"));
  EXPECT_TRUE(QFileInfo::exists(referenced));
  EXPECT_TRUE(QFileInfo::exists(group->groupImagePath()));
  EXPECT_FALSE(QFileInfo::exists(alsoMine)) << "an unreferenced poster Fenlo wrote is removed";
}

TEST(StartupFoldersTest, CleanUpKeepsImagesOfGroupsAbsentInThisRun) {
  AppHome home;
  FenloController& controller = home.start();
  const QString clip = home.folder("card") + "/C0001.MP4";
  ASSERT_TRUE(apptest::makeClip(clip));
  const QString kept = controller.writeMoviePosterToDiskForMoviePath(clip);
  const QString orphan = controller.writeMoviePosterToDiskForMoviePath(clip);
  ASSERT_FALSE(kept.isEmpty());
  // The group's card is not mounted in this run: it is only in the store.
  home.store->setObject(
      QVariantMap{{"12", QVariantMap{{"rootPath", "/media/absent"}, {"movie1", QVariantMap{{"movieFilePath", clip}, {"imagePath", kept}}}}}},
      FenloPreferences::kMovieGroups);
  controller.loadDefaults();
  ASSERT_TRUE(controller.movieGroups().isEmpty());
  // Nothing is deleted while the temporary folder is missing.
  QDir(controller.tempDirectory()).removeRecursively();
  controller.removeTemporaryItemsFromTempFolder();
  EXPECT_TRUE(QFileInfo::exists(orphan));
  controller.createTempDirectory();
  ASSERT_TRUE(testsupport::writeFile(controller.tempDirectory() + "/stale", "x"));
  controller.removeTemporaryItemsFromTempFolder();
  EXPECT_TRUE(QFileInfo::exists(kept));
  EXPECT_FALSE(QFileInfo::exists(orphan));
  EXPECT_FALSE(QFileInfo::exists(controller.tempDirectory() + "/stale"));
}

TEST(StartupFoldersTest, OldImagesFolderIsEmptiedIntoTheThumbnailsFolder) {
  AppHome home;
  const QString old = home.bundle + "/GroupImages";
  ASSERT_TRUE(QDir().mkpath(old + "/sub"));
  ASSERT_TRUE(testsupport::writeFile(old + "/CARD01.", pngBytes()));
  ASSERT_TRUE(testsupport::writeFile(old + "/sub/x", "x"));
  // The stored group image still points into the old folder.
  const QString card = home.folder("CARD01");
  {
    UserDefaults store(home.settingsPath);
    store.setObject(QVariantMap{{"1", QVariantMap{{"rootPath", card}, {"groupTitle", "CARD01"}, {"groupImagePath", old + "/CARD01."}}}},
                    FenloPreferences::kMovieGroups);
  }
  FenloController& controller = home.start();
  EXPECT_EQ(controller.oldImagesFolder(), old);
  EXPECT_FALSE(QFileInfo::exists(old));
  EXPECT_TRUE(QFileInfo::exists(home.thumbnails + "/CARD01."));
  EXPECT_TRUE(QFileInfo::exists(home.thumbnails + "/sub/x"));
  controller.loadDefaults();
  ASSERT_EQ(controller.movieGroups().size(), 1);
  EXPECT_EQ(controller.movieGroups().first()->groupImagePath(), home.thumbnails + "/CARD01.");
  // The moved image is referenced and survives the clean-up.
  controller.removeTemporaryItemsFromTempFolder();
  EXPECT_TRUE(QFileInfo::exists(home.thumbnails + "/CARD01."));
}
