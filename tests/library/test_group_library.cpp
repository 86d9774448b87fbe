// Saving, removing and restoring groups through the real settings file, on
// the library alone.
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "library/FenloPreferences.h"
#include "support/StoredGroups.h"
#include "support_library.h"

using librarytest::LibraryHome;
using librarytest::waitUntil;

using storedgroups::groupAt;
using storedgroups::libraryInFile;

TEST(GroupLibraryTest, SavedGroupsAreRestoredByTheNextRunFieldForField) {
  LibraryHome home;
  const QString present = home.folder("cards/PRESENT");
  const QString absent = home.root.file("cards/ABSENT");
  {
    home.start();
    const MovieGroupPtr a = groupAt(present, 3);
    a->setGroupAttributes({{"colour", "blue"}});
    a->setTotalFilesAtRootPath(9);
    const MovieGroupPtr b = groupAt(absent, 1);
    home.library->saveGroupToDefaults(a);
    home.library->saveGroupToDefaults(b);
    EXPECT_FALSE(a->groupId().isNull());
    EXPECT_NE(a->groupId(), b->groupId());
    home.stop();
  }
  ASSERT_EQ(libraryInFile(home.settingsPath).size(), 2);

  home.start();
  const MovieGroupList restored = home.library->restoreGroups(home.posters->oldImagesFolder(), home.thumbnails);
  // The group whose folder is absent is not shown but stays stored.
  ASSERT_EQ(restored.size(), 1);
  EXPECT_EQ(home.library->movieGroups(), restored);
  const MovieGroupPtr group = restored.first();
  EXPECT_EQ(group->rootPath(), present);
  EXPECT_EQ(group->numberOfMovies(), 3);
  EXPECT_EQ(group->groupMovies().at(2)->movieFilePath(), present + "/3.MXF");
  EXPECT_EQ(group->groupMovies().at(2)->imagePath(), "/thumbs/3.MXF");
  EXPECT_EQ(group->groupAttributes().value("colour"), "blue");
  EXPECT_EQ(group->totalFilesAtRootPath(), 9);
  EXPECT_EQ(home.library->storedLibrary().size(), 2);

  // Saving it again unchanged writes back what was read.
  const QVariantMap before = home.store->dictionaryForKey("FenloMovieGroups").value(group->groupId()).toMap();
  home.library->saveGroupToDefaults(group);
  EXPECT_EQ(home.store->dictionaryForKey("FenloMovieGroups").value(group->groupId()).toMap(), before);
  home.stop();

  // With the absent folder back, its group returns.
  QDir().mkpath(absent);
  home.start();
  EXPECT_EQ(home.library->restoreGroups(home.posters->oldImagesFolder(), home.thumbnails).size(), 2);
}

TEST(GroupLibraryTest, GroupIdsNeverCollideWithShownOrStoredGroups) {
  LibraryHome home;
  home.start();
  // The stored library holds id 5 for a group absent in this run.
  home.store->setObject(QVariantMap{{"5", QVariantMap{{"rootPath", "/gone"}}}}, FenloPreferences::kMovieGroups);
  QList<uint32_t> draws{10005, 5, 7, 20007, 7, 3};  // 5, 5, 7 | 7, 7, 3
  home.library->setGroupIdSource([&draws] { return draws.takeFirst(); });
  const MovieGroupPtr first = groupAt(home.folder("one"), 0);
  home.library->setUniqueIdForGroup(first);
  EXPECT_EQ(first->groupId(), "7");
  home.library->saveGroupToDefaults(first);
  // A group on show (not yet stored) holds its id too.
  const MovieGroupPtr shown = groupAt(home.folder("shown"), 0);
  shown->setGroupId("3");
  ASSERT_TRUE(home.library->addGroupUnlessPathExists(shown));
  const MovieGroupPtr second = groupAt(home.folder("two"), 0);
  draws = {7, 3, 10003, 8};
  home.library->setUniqueIdForGroup(second);
  EXPECT_EQ(second->groupId(), "8");
  EXPECT_TRUE(draws.isEmpty());
}

TEST(GroupLibraryTest, RemovingAGroupDeletesOnlyItsEntry) {
  LibraryHome home;
  home.start();
  const MovieGroupPtr a = groupAt(home.folder("a"), 1);
  const MovieGroupPtr b = groupAt(home.folder("b"), 1);
  home.library->saveGroupToDefaults(a);
  home.library->saveGroupToDefaults(b);
  home.library->removeGroupFromDefaults(a);
  const QVariantMap stored = home.store->dictionaryForKey("FenloMovieGroups");
  EXPECT_FALSE(stored.contains(a->groupId()));
  EXPECT_TRUE(stored.contains(b->groupId()));
  // A group without an id, or never saved, changes nothing.
  home.library->removeGroupFromDefaults(groupAt(home.folder("c"), 0));
  EXPECT_EQ(home.store->dictionaryForKey("FenloMovieGroups").size(), 1);
  home.stop();
  EXPECT_EQ(libraryInFile(home.settingsPath).size(), 1);
}

TEST(GroupLibraryTest, TheListTakesOneGroupPerPathAndForgetsRemovedOnes) {
  LibraryHome home;
  home.start();
  const MovieGroupPtr a = groupAt(home.folder("a"), 0);
  const MovieGroupPtr again = groupAt(home.folder("a"), 0);
  const MovieGroupPtr b = groupAt(home.folder("b"), 0);
  EXPECT_TRUE(home.library->addGroupUnlessPathExists(a));
  EXPECT_FALSE(home.library->addGroupUnlessPathExists(again));
  EXPECT_TRUE(home.library->addGroupUnlessPathExists(b));
  EXPECT_EQ(home.library->movieGroups(), (MovieGroupList{a, b}));
  EXPECT_EQ(home.library->groupAtIndex(1), b);
  EXPECT_EQ(home.library->groupAtIndex(2), nullptr);
  EXPECT_EQ(home.library->groupAtIndex(-1), nullptr);
  EXPECT_EQ(home.library->indexOfGroup(again), -1);
  EXPECT_TRUE(home.library->groupIsValid(a));
  EXPECT_FALSE(home.library->groupIsValid(again));
  home.library->setLoadedGroup(a);
  EXPECT_EQ(home.library->loadedGroup(), a);
  home.library->removeGroupFromList(a);
  EXPECT_EQ(home.library->movieGroups(), MovieGroupList{b});
  EXPECT_FALSE(home.library->groupExistsForPath(a->rootPath()));
}

TEST(GroupLibraryTest, ConcurrentSavesFromManyThreadsLoseNoGroup) {
  LibraryHome home;
  home.start();
  constexpr int kGroups = 40;
  std::vector<std::thread> savers;
  std::vector<MovieGroupPtr> groups;
  for (int i = 0; i < kGroups; ++i) groups.push_back(groupAt(home.folder(QStringLiteral("g%1").arg(i)), 2));
  for (int i = 0; i < kGroups; ++i) savers.emplace_back([&, i] { home.library->saveGroupToDefaults(groups[i]); });
  for (auto& t : savers) t.join();
  home.stop();
  EXPECT_EQ(libraryInFile(home.settingsPath).size(), kGroups);
}

// The child side of the kill test.
TEST(GroupLibraryTest, SaveLoopChild) {
  const QString settings = storedgroups::saveLoopSettings();
  if (settings.isEmpty()) GTEST_SKIP() << "runs only as the child of KilledDuringSavesKeepsAWholeLibrary";
  UserDefaults store(settings);
  FenloPreferences::registerDefaultFenloPreferences(store);
  GroupLibrary library(store);
  storedgroups::saveGroupsUntilKilled(store, [&](const MovieGroupPtr& group) { library.saveGroupToDefaults(group); });
}

TEST(GroupLibraryTest, KilledDuringSavesKeepsAWholeLibrary) {
  storedgroups::expectWholeLibraryAfterKills(QStringLiteral("GroupLibraryTest.SaveLoopChild"),
                                             QProcessEnvironment::systemEnvironment());
}

TEST(GroupLibraryTest, ImagesInUseCoverShownAndStoredGroups) {
  LibraryHome home;
  home.start();
  const MovieGroupPtr shown = groupAt(home.folder("shown"), 2);
  shown->setGroupImagePath("/thumbs/shown.");
  ASSERT_TRUE(home.library->addGroupUnlessPathExists(shown));
  home.store->setObject(
      QVariantMap{{"12", QVariantMap{{"rootPath", "/media/absent"}, {"groupImagePath", "/thumbs/absent."},
                                     {"movie1", QVariantMap{{"movieFilePath", "/media/absent/A.MXF"}, {"imagePath", "/thumbs/A.MXF"}}},
                                     {"moviesNote", "not a clip"}}}},
      FenloPreferences::kMovieGroups);
  EXPECT_EQ(home.library->imagePathsInUse(),
            (QSet<QString>{"/thumbs/shown.", "/thumbs/1.MXF", "/thumbs/2.MXF", "/thumbs/absent.", "/thumbs/A.MXF"}));
}
