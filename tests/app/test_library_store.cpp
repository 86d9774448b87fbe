// Saving, removing and restoring groups through the real settings file.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>


#include "library/FenloPreferences.h"
#include "support/StoredGroups.h"
#include "support_app.h"

using apptest::AppHome;
using apptest::waitUntil;

using storedgroups::groupAt;
using storedgroups::libraryInFile;

TEST(LibraryStoreTest, SavedGroupsAreRestoredByTheNextRunFieldForField) {
  AppHome home;
  const QString present = home.folder("cards/PRESENT");
  const QString absent = home.root.file("cards/ABSENT");
  // The clip files exist, so the watcher's first pass keeps every clip; with
  // six other files the card holds the nine files stored, so that pass finds
  // the count unchanged whether it runs before or after the checks.
  for (int i = 1; i <= 3; ++i) ASSERT_TRUE(testsupport::writeFile(QStringLiteral("%1/%2.MXF").arg(present).arg(i), "x"));
  for (int i = 1; i <= 6; ++i) ASSERT_TRUE(testsupport::writeFile(QStringLiteral("%1/%2.TXT").arg(present).arg(i), "x"));
  {
    FenloController& controller = home.start();
    const MovieGroupPtr a = groupAt(present, 3);
    a->setGroupAttributes({{"colour", "blue"}});
    a->setTotalFilesAtRootPath(9);
    const MovieGroupPtr b = groupAt(absent, 1);
    controller.saveGroupToDefaults(a);
    controller.saveGroupToDefaults(b);
    EXPECT_FALSE(a->groupId().isNull());
    EXPECT_NE(a->groupId(), b->groupId());
    home.stop();
  }
  const QVariantMap onDisk = libraryInFile(home.settingsPath);
  ASSERT_EQ(onDisk.size(), 2);

  FenloController& controller = home.start();
  controller.loadDefaults();
  // The group whose folder is absent is not shown but stays stored.
  ASSERT_EQ(controller.movieGroups().size(), 1);
  const MovieGroupPtr restored = controller.movieGroups().first();
  EXPECT_EQ(restored->rootPath(), present);
  EXPECT_EQ(restored->numberOfMovies(), 3);
  EXPECT_EQ(restored->groupMovies().at(2)->movieFilePath(), present + "/3.MXF");
  EXPECT_EQ(restored->groupMovies().at(2)->imagePath(), "/thumbs/3.MXF");
  EXPECT_EQ(restored->groupAttributes().value("colour"), "blue");
  EXPECT_EQ(restored->totalFilesAtRootPath(), 9);
  EXPECT_TRUE(waitUntil([&] { return controller.loadedGroup() == restored; }));
  EXPECT_EQ(controller.thumbnailItems().size(), 3);

  // Saving it again unchanged writes back what was read.
  const QVariantMap before = home.store->dictionaryForKey("FenloMovieGroups").value(restored->groupId()).toMap();
  controller.saveGroupToDefaults(restored);
  EXPECT_EQ(home.store->dictionaryForKey("FenloMovieGroups").value(restored->groupId()).toMap(), before);
  home.stop();

  // With the absent folder back, its group returns.
  QDir().mkpath(absent);
  FenloController& third = home.start();
  third.loadDefaults();
  EXPECT_EQ(third.movieGroups().size(), 2);
}

TEST(LibraryStoreTest, GroupIdsNeverCollideWithShownOrStoredGroups) {
  AppHome home;
  FenloController& controller = home.start();
  // The stored library holds id 5 for a group absent in this run.
  home.store->setObject(QVariantMap{{"5", QVariantMap{{"rootPath", "/gone"}}}}, FenloPreferences::kMovieGroups);
  QList<uint32_t> draws{10005, 5, 7, 20007, 7, 3};  // 5, 5, 7 | 7, 7, 3
  controller.setGroupIdSource([&draws] { return draws.takeFirst(); });
  const MovieGroupPtr first = groupAt(home.folder("one"), 0);
  controller.setUniqueIdForGroup(first);
  EXPECT_EQ(first->groupId(), "7");
  // Make the first group part of the library, then draw for a second one.
  controller.saveGroupToDefaults(first);
  const MovieGroupPtr second = groupAt(home.folder("two"), 0);
  controller.setUniqueIdForGroup(second);
  EXPECT_EQ(second->groupId(), "3");
  EXPECT_TRUE(draws.isEmpty());
}

TEST(LibraryStoreTest, RemovingAGroupDeletesOnlyItsEntry) {
  AppHome home;
  FenloController& controller = home.start();
  const MovieGroupPtr a = groupAt(home.folder("a"), 1);
  const MovieGroupPtr b = groupAt(home.folder("b"), 1);
  controller.saveGroupToDefaults(a);
  controller.saveGroupToDefaults(b);
  controller.removeGroupFromDefaults(a);
  const QVariantMap stored = home.store->dictionaryForKey("FenloMovieGroups");
  EXPECT_FALSE(stored.contains(a->groupId()));
  EXPECT_TRUE(stored.contains(b->groupId()));
  // A group without an id, or never saved, changes nothing.
  controller.removeGroupFromDefaults(groupAt(home.folder("c"), 0));
  EXPECT_EQ(home.store->dictionaryForKey("FenloMovieGroups").size(), 1);
  home.stop();
  EXPECT_EQ(libraryInFile(home.settingsPath).size(), 1);
}

TEST(LibraryStoreTest, ConcurrentSavesFromManyThreadsLoseNoGroup) {
  AppHome home;
  FenloController& controller = home.start();
  constexpr int kGroups = 40;
  std::vector<std::thread> savers;
  std::vector<MovieGroupPtr> groups;
  for (int i = 0; i < kGroups; ++i) groups.push_back(groupAt(home.folder(QStringLiteral("g%1").arg(i)), 2));
  for (int i = 0; i < kGroups; ++i) savers.emplace_back([&, i] { controller.saveGroupToDefaults(groups[i]); });
  for (auto& t : savers) t.join();
  home.stop();
  EXPECT_EQ(libraryInFile(home.settingsPath).size(), kGroups);
}

// The child side of the kill test.
TEST(LibraryStoreTest, SaveLoopChild) {
  const QString settings = storedgroups::saveLoopSettings();
  if (settings.isEmpty()) GTEST_SKIP() << "runs only as the child of KilledDuringSavesKeepsAWholeLibrary";
  UserDefaults store(settings);
  FenloController::Options options;
  options.userDefaults = &store;
  FenloController controller(options);
  storedgroups::saveGroupsUntilKilled(store, [&](const MovieGroupPtr& group) { controller.saveGroupToDefaults(group); });
}

TEST(LibraryStoreTest, KilledDuringSavesKeepsAWholeLibrary) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  storedgroups::expectWholeLibraryAfterKills(QStringLiteral("LibraryStoreTest.SaveLoopChild"), environment);
}

// A library that cannot be read, damaged or of the wrong shape, is never
// thrown away: each start that meets one keeps it under a name of its own,
// and the window tells the user where, instead of opening empty in silence.
TEST(LibraryStoreTest, UnreadableLibraryIsKeptAsideAndTheWindowSaysWhere) {
  AppHome home;
  ASSERT_TRUE(QDir().mkpath(QFileInfo(home.settingsPath).path()));
  const QByteArray damaged = "{ \"FenloMovieGroups\": { \"12\": { \"rootPath\": \"/media/card";
  const QByteArray misshapen = R"({"FenloMovieGroups": [{"rootPath": "/media/card", "groupTitle": "card"}]})";
  struct Case {
    QByteArray text;
    QString copy;
  };
  const Case cases[] = {
      {damaged, home.settingsPath + ".bad"},
      {damaged, home.settingsPath + ".bad.1"},
      {misshapen, home.settingsPath + ".bad.2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.copy.toStdString());
    ASSERT_TRUE(testsupport::writeFile(home.settingsPath, c.text));
    home.alerts.clear();
    FenloController& controller = home.start();
    controller.loadDefaults();
    ASSERT_TRUE(waitUntil([&] { return !home.alerts.isEmpty(); }, 10000));
    EXPECT_EQ(home.alerts, QStringList{"Library Not Read|The library could not be read from " + home.settingsPath +
                                       ": the file is damaged. It was kept as " + c.copy +
                                       ", and Fenlo starts without it."});
    EXPECT_TRUE(controller.movieGroups().isEmpty());
    home.stop();
    EXPECT_EQ(testsupport::readFile(c.copy), c.text);
  }
  // Every copy is still there, and the file in use is sound again.
  EXPECT_EQ(testsupport::readFile(home.settingsPath + ".bad"), damaged);
  EXPECT_EQ(testsupport::readFile(home.settingsPath + ".bad.1"), damaged);
  home.alerts.clear();
  FenloController& controller = home.start();
  controller.loadDefaults();
  QCoreApplication::processEvents();
  EXPECT_FALSE(waitUntil([&] { return !home.alerts.isEmpty(); }, 500));
  EXPECT_FALSE(QFileInfo::exists(home.settingsPath + ".bad.3"));
}
