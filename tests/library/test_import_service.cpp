// Imports, the watcher per group and the file-stability test on real
// folders, on the library alone: the listener records what a window would
// be told.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

#include "base/Diagnostics.h"
#include "support_library.h"

using librarytest::LibraryHome;
using librarytest::makeClip;
using librarytest::waitUntil;

namespace {

QStringList clipPaths(const MovieGroupPtr& group) {
  QStringList paths;
  for (const auto& movie : group->groupMovies()) paths.append(movie->movieFilePath());
  return paths;
}

MovieGroupPtr groupFor(LibraryHome& home, const QString& root) {
  for (const auto& group : home.library->movieGroups())
    if (group->rootPath() == root) return group;
  return nullptr;
}

int storedClipCount(LibraryHome& home, const MovieGroupPtr& group) {
  const QVariantMap stored = home.store->dictionaryForKey("FenloMovieGroups").value(group->groupId()).toMap();
  int count = 0;
  while (stored.contains(QStringLiteral("movie%1").arg(count + 1))) ++count;
  return count;
}

class ImportServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FENLO_REQUIRE_TOOL("ffmpeg");
    Diagnostics::setStandardErrorEnabled(false);
  }
  void TearDown() override { Diagnostics::setStandardErrorEnabled(true); }
  LibraryHome home;
};

}  // namespace

TEST_F(ImportServiceTest, FolderOfClipsBecomesAGroupWithPostersInWalkOrder) {
  const QString folder = home.folder("shoot");
  ASSERT_TRUE(makeClip(folder + "/b.mov"));
  ASSERT_TRUE(makeClip(folder + "/a.mp4"));
  ASSERT_TRUE(makeClip(folder + "/nested/c.mov"));
  ASSERT_TRUE(testsupport::writeFile(folder + "/fake.mp4", QByteArray(5000, 'z')));  // valid extension, not a movie
  ASSERT_TRUE(testsupport::writeFile(folder + "/notes.txt", "hello"));
  home.start(60000);
  home.imports->createGroupForItemAtPath(folder, false);
  const MovieGroupPtr group = groupFor(home, folder);
  ASSERT_TRUE(group);
  EXPECT_EQ(home.listener.added(), MovieGroupList{group});
  EXPECT_EQ(group->groupTitle(), "shoot");
  QStringList got = clipPaths(group);
  got.sort();
  EXPECT_EQ(got, (QStringList{folder + "/a.mp4", folder + "/b.mov", folder + "/nested/c.mov"}));
  for (const auto& movie : group->groupMovies()) {
    EXPECT_EQ(QImage(movie->imagePath()).size(), QSize(256, 144)) << qPrintable(movie->imagePath());
    EXPECT_EQ(QFileInfo(movie->imagePath()).path(), home.thumbnails);
  }
  // Without file icons the group image is the first clip's poster again.
  EXPECT_EQ(QFileInfo(group->groupImagePath()).fileName(), "shoot.png");
  ASSERT_TRUE(waitUntil([&] { return !group->groupId().isNull() && storedClipCount(home, group) == 3; }));
  EXPECT_TRUE(home.listener.alerts().isEmpty());
  EXPECT_GE(home.listener.listChanges.load(), 1);

  // Importing the same folder again does nothing.
  home.imports->createGroupForItemAtPath(folder, false);
  EXPECT_EQ(home.library->movieGroups().size(), 1);
}

TEST_F(ImportServiceTest, FolderWithoutClipsAlertsAndLeavesNoGroup) {
  const QString folder = home.folder("empty");
  ASSERT_TRUE(testsupport::writeFile(folder + "/readme.txt", "nothing"));
  home.start(60000);
  home.imports->createGroupForItemAtPath(folder, false);
  EXPECT_EQ(home.listener.alerts(),
            QStringList{"No Video Found|No playable videos were found at the path " + folder + ", so no group was made."});
  EXPECT_FALSE(groupFor(home, folder));
  EXPECT_TRUE(home.library->movieGroups().isEmpty());
  home.imports->createGroupForItemAtPath(home.root.file("missing"), false);
  EXPECT_TRUE(home.library->movieGroups().isEmpty());
  EXPECT_EQ(home.listener.alerts().size(), 1);
}

TEST_F(ImportServiceTest, WatcherAddsNewClipsOnceAndDropsDeletedOnes) {
  const QString folder = home.folder("watched");
  ASSERT_TRUE(makeClip(folder + "/first.mov"));
  ASSERT_TRUE(makeClip(folder + "/second.mov"));
  home.start(200);
  home.imports->createGroupForItemAtPath(folder, false);
  const MovieGroupPtr group = groupFor(home, folder);
  ASSERT_TRUE(group);
  home.library->setLoadedGroup(group);
  ASSERT_TRUE(waitUntil([&] { return storedClipCount(home, group) == 2; }));

  ASSERT_TRUE(makeClip(home.folder("staging") + "/third.mov"));
  ASSERT_TRUE(QFile::rename(home.root.file("staging/third.mov"), folder + "/third.mov"));
  ASSERT_TRUE(waitUntil([&] { return group->numberOfMovies() == 3; }));
  ASSERT_TRUE(waitUntil([&] { return storedClipCount(home, group) == 3; }));
  // The group on show is shown again.
  EXPECT_TRUE(waitUntil([&] { return home.listener.clipChanges.load() >= 1; }));

  ASSERT_TRUE(QFile::remove(folder + "/first.mov"));
  ASSERT_TRUE(waitUntil([&] { return group->numberOfMovies() == 2; }));
  ASSERT_TRUE(waitUntil([&] { return storedClipCount(home, group) == 2; }));
  EXPECT_EQ(clipPaths(group), (QStringList{folder + "/second.mov", folder + "/third.mov"}));
  home.stop();
  home.start(60000);
  const MovieGroupList restored = home.library->restoreGroups(home.posters->oldImagesFolder(), home.thumbnails);
  ASSERT_EQ(restored.size(), 1);
  EXPECT_EQ(clipPaths(restored.first()), (QStringList{folder + "/second.mov", folder + "/third.mov"}));
}

TEST_F(ImportServiceTest, StabilityTestAdmitsSettledFilesAndNeverShortOnes) {
  const QString folder = home.folder("companion");
  ASSERT_TRUE(makeClip(folder + "/ready.mov", 2.0));
  ASSERT_TRUE(makeClip(home.folder("cut") + "/whole.mov"));
  ASSERT_TRUE(testsupport::writeFile(folder + "/tiny.mov", testsupport::readFile(home.root.file("cut/whole.mov")).left(999)));
  home.start(150, 300);
  home.imports->createGroupForItemAtPathWithValidatedSize(folder);
  EXPECT_EQ(home.listener.ended.load(), 1);
  const MovieGroupPtr group = groupFor(home, folder);
  ASSERT_TRUE(group);
  EXPECT_TRUE(group->verifyFileSizes());
  ASSERT_TRUE(waitUntil([&] { return group->numberOfMovies() == 1; }));
  EXPECT_EQ(clipPaths(group), QStringList{folder + "/ready.mov"});
  ASSERT_TRUE(waitUntil([&] { return storedClipCount(home, group) == 1; }));
  EXPECT_TRUE(home.listener.alerts().isEmpty());
}

TEST_F(ImportServiceTest, StoppingEndsSleepingWatchersAtOnce) {
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(makeClip(home.folder(QStringLiteral("w%1").arg(i)) + "/c.mov", 0.4));
  home.start(10000, 2000);
  for (int i = 0; i < 4; ++i) home.imports->createGroupForItemAtPath(home.root.file(QStringLiteral("w%1").arg(i)), false);
  ASSERT_TRUE(waitUntil([&] { return home.imports->activeThreads() == 4; }, 10000));
  QElapsedTimer timer;
  timer.start();
  home.imports->stop({});
  EXPECT_EQ(home.imports->activeThreads(), 0);
  EXPECT_TRUE(home.imports->isStopping());
  EXPECT_LT(timer.elapsed(), 5000);
}

TEST_F(ImportServiceTest, ParallelImportsOfTheSamePathMakeOneGroup) {
  const QString folder = home.folder("same");
  ASSERT_TRUE(makeClip(folder + "/s.mov"));
  home.start(60000);
  for (int i = 0; i < 3; ++i) home.imports->startImport(folder, true);
  ASSERT_TRUE(waitUntil([&] { return home.listener.ended.load() == 3; }));
  EXPECT_EQ(home.library->movieGroups().size(), 1);
  EXPECT_EQ(home.listener.added().size(), 1);
}

// Fenlo's own folders inside an imported tree: the thumbnails folder (with a
// poster the previous version named after its clip, which opens as a movie)
// and the private temporary folder are never walked, by whatever path the
// walk meets them, and the watcher's passes add no posters of posters.
TEST_F(ImportServiceTest, OwnFoldersInsideTheTreeAreNeverTakenForClips) {
  const QString tree = home.folder("desktop");
  const QString thumbnails = tree + "/FenloThumbnails";
  home.temporary = tree + "/scratch";
  ASSERT_TRUE(QDir().mkpath(home.temporary));
  ASSERT_TRUE(makeClip(tree + "/card/interview.mov"));
  ASSERT_TRUE(makeClip(thumbnails + "/interview_take3.mov"));
  home.start(200, 200, thumbnails);
  ASSERT_TRUE(makeClip(home.posters->tempDirectory() + "/frame.mov"));
  const QString link = home.root.file("link-to-desktop");
  ASSERT_EQ(::symlink(QFile::encodeName(tree).constData(), QFile::encodeName(link).constData()), 0);

  for (const QString& root : {tree, link}) {
    SCOPED_TRACE(root.toStdString());
    home.imports->createGroupForItemAtPath(root, false);
    const MovieGroupPtr group = groupFor(home, root);
    ASSERT_TRUE(group);
    EXPECT_EQ(clipPaths(group), QStringList{root + "/card/interview.mov"});
    EXPECT_EQ(home.imports->movieFilesAtPath(root, true), QStringList{root + "/card/interview.mov"});
  }
  // Several watcher passes, each after new posters were written.
  EXPECT_FALSE(waitUntil(
      [&] {
        for (const MovieGroupPtr& group : home.library->movieGroups())
          if (group->numberOfMovies() != 1) return true;
        return false;
      },
      1500));
  // Every image written has an image file's name.
  const QStringList written = QDir(thumbnails).entryList(QDir::Files);
  EXPECT_GE(written.size(), 4) << qPrintable(written.join(", "));
  for (const QString& name : written)
    if (name != "interview_take3.mov") {
      EXPECT_TRUE(name.endsWith(".png")) << qPrintable(name);
    }

  // The thumbnails folder itself, or a file in it, holds no clip.
  EXPECT_TRUE(home.imports->movieFilesAtPath(thumbnails, true).isEmpty());
  EXPECT_TRUE(home.imports->movieFilesAtPath(thumbnails, false).isEmpty());
  EXPECT_TRUE(home.imports->movieFilesAtPath(thumbnails + "/interview_take3.mov", true).isEmpty());
  EXPECT_TRUE(home.imports->movieFilesAtPath(link + "/FenloThumbnails/interview_take3.mov", true).isEmpty());
}

// Companion paths wait in one queue for a few import threads however many
// arrive: a folder sent many times over becomes one group, missing paths
// cost nothing, and the queue drains.
TEST_F(ImportServiceTest, CompanionPathsAreQueuedForAFewThreads) {
  const QString card1 = home.folder("card1");
  const QString card2 = home.folder("card2");
  ASSERT_TRUE(makeClip(card1 + "/one.mov"));
  ASSERT_TRUE(makeClip(card2 + "/two.mov"));
  home.start(60000, 100);
  QStringList paths;
  for (int i = 0; i < 5000; ++i) {
    paths.append(home.root.file(QStringLiteral("missing/%1").arg(i)));
    if (i % 1000 == 0) paths << card1 << card2;
  }
  int mostThreads = 0;
  home.imports->queueCompanionImports(paths);
  home.imports->queueCompanionImports(paths);
  ASSERT_TRUE(waitUntil(
      [&] {
        mostThreads = std::max(mostThreads, home.imports->activeThreads());
        return home.imports->companionImportsPending() == 0;
      },
      60000));
  // Four queue workers, and per group a watcher and a stability test.
  EXPECT_LE(mostThreads, 4 + 2 * 2);
  QStringList roots;
  for (const MovieGroupPtr& group : home.library->movieGroups()) roots.append(group->rootPath());
  roots.sort();
  EXPECT_EQ(roots, (QStringList{card1, card2}));
  ASSERT_TRUE(waitUntil([&] {
    const MovieGroupPtr one = groupFor(home, card1);
    const MovieGroupPtr two = groupFor(home, card2);
    return one && two && one->numberOfMovies() == 1 && two->numberOfMovies() == 1;
  }));
}
