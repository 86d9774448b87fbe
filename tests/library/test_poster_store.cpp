// Posters and group images in the thumbnails folder, the private temporary
// folder, the move out of the old images folder and the clean-up at start,
// on the library alone.
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "base/Diagnostics.h"
#include "support/ImageBytes.h"
#include "library/FenloPreferences.h"
#include "support_library.h"

using librarytest::LibraryHome;
using librarytest::makeClip;

namespace {

using testsupport::modeOf;
using testsupport::pngBytes;
using testsupport::userName;

class PosterStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { FENLO_REQUIRE_TOOL("ffmpeg"); }
  LibraryHome home;
};

}  // namespace

TEST_F(PosterStoreTest, FreshStartMakesBothFoldersPrivateTemporaryOne) {
  home.start();
  const QString expected = home.temporary + "/Fenlo-" + userName();
  EXPECT_EQ(home.posters->tempDirectory(), expected);
  EXPECT_EQ(modeOf(expected), 0700u);
  EXPECT_TRUE(QFileInfo(home.thumbnails).isDir());
  EXPECT_EQ(home.posters->oldImagesFolder(), home.bundle + "/GroupImages");
}

TEST_F(PosterStoreTest, TemporaryFolderThatIsALinkIsNotUsed) {
  const QString wanted = home.temporary + "/Fenlo-" + userName();
  const QString elsewhere = home.folder("attacker");
  ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), QFile::encodeName(wanted).constData()), 0);
  DiagnosticsCapture log;
  home.start();
  const QString used = home.posters->tempDirectory();
  EXPECT_TRUE(used.startsWith(wanted + "-")) << qPrintable(used);
  EXPECT_EQ(modeOf(used), 0700u);
  EXPECT_EQ(log.lines().filter("temporary folder").size(), 1);
  ASSERT_TRUE(testsupport::writeFile(elsewhere + "/keep.png", pngBytes()));
  home.posters->removeUnusedImages({});
  EXPECT_TRUE(QFileInfo::exists(elsewhere + "/keep.png"));
}

TEST_F(PosterStoreTest, PostersAreScaledNamedInOrderAndGetTheUsualFileMode) {
  home.start();
  const QString clip = home.folder("card") + "/A001.MOV";
  ASSERT_TRUE(makeClip(clip));
  const QString first = home.posters->writeMoviePosterToDiskForMoviePath(clip);
  const QString second = home.posters->writeMoviePosterToDiskForMoviePath(clip);
  EXPECT_EQ(first, home.thumbnails + "/A001.MOV.png");
  EXPECT_EQ(second, home.thumbnails + "/A001.MOV-2.png");
  EXPECT_EQ(QImage(first).size(), QSize(256, 144));
  // As a plain new file: what the umask leaves of 0666.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  EXPECT_EQ(modeOf(first), 0666u & ~mask);
  // Nothing but the two posters and the ledger is left behind.
  EXPECT_EQ(QDir(home.thumbnails).entryList(QDir::Files | QDir::Hidden).size(), 3);
  // A file that is not a movie has no poster (and no icon without a window).
  ASSERT_TRUE(testsupport::writeFile(home.root.file("notes.txt"), "text"));
  EXPECT_EQ(home.posters->writeMoviePosterToDiskForMoviePath(home.root.file("notes.txt")), "");
}

TEST_F(PosterStoreTest, PostersOfManyClipsKeepTheListOrderForNameClashes) {
  home.start();
  QStringList clips;
  for (const char* folder : {"x", "y", "z"}) {
    clips.append(home.folder(folder) + "/C0001.MP4");
    ASSERT_TRUE(makeClip(clips.last()));
  }
  const MovieThumbnailList made = home.posters->thumbnailsForMoviePaths(clips, 3, {});
  ASSERT_EQ(made.size(), 3);
  EXPECT_EQ(made[0]->imagePath(), home.thumbnails + "/C0001.MP4.png");
  EXPECT_EQ(made[1]->imagePath(), home.thumbnails + "/C0001.MP4-2.png");
  EXPECT_EQ(made[2]->imagePath(), home.thumbnails + "/C0001.MP4-3.png");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(made[i]->movieFilePath(), clips[i]);
  // Stopped before it starts, nothing is made.
  EXPECT_TRUE(home.posters->thumbnailsForMoviePaths(clips, 3, [] { return true; }).isEmpty());
}

// The thumbnails folder is a setting; pointed at a folder of the user's own
// files, the clean-up deletes only the images Fenlo wrote there.
TEST_F(PosterStoreTest, CleanUpNeverTouchesTheUsersOwnFiles) {
  const QString users = home.folder("Pictures");
  const QString outside = home.folder("outside");
  ASSERT_TRUE(testsupport::writeFile(users + "/holiday.png", pngBytes()));
  ASSERT_TRUE(testsupport::writeFile(users + "/notes.txt", "mine"));
  ASSERT_TRUE(testsupport::writeFile(users + "/A001.MOV.png", pngBytes()));  // an image named like a poster
  ASSERT_TRUE(QDir().mkpath(users + "/album"));
  ASSERT_TRUE(testsupport::writeFile(users + "/album/inner.png", pngBytes()));
  ASSERT_TRUE(testsupport::writeFile(outside + "/target.png", pngBytes()));
  ASSERT_EQ(::symlink(QFile::encodeName(outside + "/target.png").constData(), QFile::encodeName(users + "/link.png").constData()), 0);
  home.start(300, 200, users);
  ASSERT_EQ(home.posters->thumbnailsFolder(), users);

  const QString clip = home.folder("card") + "/A001.MOV";
  ASSERT_TRUE(makeClip(clip));
  const QString unreferenced = home.posters->writeMoviePosterToDiskForMoviePath(clip);
  const QString referenced = home.posters->writeMoviePosterToDiskForMoviePath(clip);
  ASSERT_EQ(unreferenced, users + "/A001.MOV-2.png");
  ASSERT_EQ(referenced, users + "/A001.MOV-3.png");
  auto group = MovieGroup::create();
  group->setRootPath(home.root.file("card"));
  group->setGroupTitle("card");
  group->setGroupMovies({MovieThumbnail::create(referenced, clip)});
  home.posters->createImageForGroup(group);
  ASSERT_EQ(group->groupImagePath(), users + "/card.png");
  home.library->saveGroupToDefaults(group);
  home.library->restoreGroups(home.posters->oldImagesFolder(), users);
  // A user's file with a name Fenlo once wrote and then lost is not Fenlo's.
  ASSERT_TRUE(QFile::remove(unreferenced));
  ASSERT_TRUE(testsupport::writeFile(unreferenced, pngBytes() + "user's own file now"));
  const QString alsoMine = home.posters->writeMoviePosterToDiskForMoviePath(clip);

  home.posters->removeUnusedImages(home.library->imagePathsInUse());

  for (const char* name : {"holiday.png", "notes.txt", "A001.MOV.png", "album/inner.png"})
    EXPECT_TRUE(QFileInfo::exists(users + "/" + name)) << name;
  EXPECT_TRUE(QFileInfo(users + "/link.png").isSymLink());
  EXPECT_TRUE(QFileInfo::exists(outside + "/target.png"));
  EXPECT_TRUE(testsupport::readFile(unreferenced).endsWith("user's own file now"));
  EXPECT_TRUE(QFileInfo::exists(referenced));
  EXPECT_TRUE(QFileInfo::exists(group->groupImagePath()));
  EXPECT_FALSE(QFileInfo::exists(alsoMine)) << "an unreferenced poster Fenlo wrote is removed";
  // The ledger now names only what is left of Fenlo's.
  const QByteArray ledger = testsupport::readFile(users + "/" + PosterStore::kImageLedgerName);
  EXPECT_EQ(ledger.count('\n'), 2) << ledger.constData();
  EXPECT_EQ(modeOf(users + "/" + PosterStore::kImageLedgerName) & 0600u, 0600u);
  // Removing by path: only ledger images of the thumbnails folder.
  EXPECT_EQ(home.posters->removeWrittenImages({users + "/holiday.png", outside + "/target.png", referenced, ""}), 1);
  EXPECT_TRUE(QFileInfo::exists(users + "/holiday.png"));
  EXPECT_FALSE(QFileInfo::exists(referenced));
}

TEST_F(PosterStoreTest, CleanUpKeepsImagesOfGroupsAbsentInThisRunAndEmptiesTheTemporaryFolder) {
  home.start();
  const QString clip = home.folder("card") + "/C0001.MP4";
  ASSERT_TRUE(makeClip(clip));
  const QString kept = home.posters->writeMoviePosterToDiskForMoviePath(clip);
  const QString orphan = home.posters->writeMoviePosterToDiskForMoviePath(clip);
  ASSERT_FALSE(kept.isEmpty());
  home.store->setObject(
      QVariantMap{{"12", QVariantMap{{"rootPath", "/media/absent"}, {"movie1", QVariantMap{{"movieFilePath", clip}, {"imagePath", kept}}}}}},
      FenloPreferences::kMovieGroups);
  ASSERT_TRUE(home.library->restoreGroups(home.posters->oldImagesFolder(), home.thumbnails).isEmpty());
  // Nothing is deleted while the temporary folder is missing.
  QDir(home.posters->tempDirectory()).removeRecursively();
  home.posters->removeUnusedImages(home.library->imagePathsInUse());
  EXPECT_TRUE(QFileInfo::exists(orphan));
  home.posters->createTempDirectory();
  const QString temp = home.posters->tempDirectory();
  ASSERT_TRUE(testsupport::writeFile(temp + "/stale", "x"));
  ASSERT_TRUE(QDir().mkpath(temp + "/folder"));
  home.posters->removeUnusedImages(home.library->imagePathsInUse());
  EXPECT_TRUE(QFileInfo::exists(kept));
  EXPECT_FALSE(QFileInfo::exists(orphan));
  EXPECT_FALSE(QFileInfo::exists(temp + "/stale"));
  EXPECT_TRUE(QFileInfo(temp + "/folder").isDir()) << "only plain files are removed";
}

TEST_F(PosterStoreTest, OldImagesFolderIsEmptiedIntoTheThumbnailsFolder) {
  const QString old = home.bundle + "/GroupImages";
  ASSERT_TRUE(QDir().mkpath(old + "/sub"));
  ASSERT_TRUE(testsupport::writeFile(old + "/CARD01.", pngBytes()));
  ASSERT_TRUE(testsupport::writeFile(old + "/sub/x", "x"));
  const QString card = home.folder("CARD01");
  {
    UserDefaults store(home.settingsPath);
    store.setObject(QVariantMap{{"1", QVariantMap{{"rootPath", card}, {"groupTitle", "CARD01"}, {"groupImagePath", old + "/CARD01."}}}},
                    FenloPreferences::kMovieGroups);
  }
  home.start();
  EXPECT_FALSE(QFileInfo::exists(old));
  EXPECT_TRUE(QFileInfo::exists(home.thumbnails + "/CARD01."));
  EXPECT_TRUE(QFileInfo::exists(home.thumbnails + "/sub/x"));
  const MovieGroupList restored = home.library->restoreGroups(home.posters->oldImagesFolder(), home.thumbnails);
  ASSERT_EQ(restored.size(), 1);
  EXPECT_EQ(restored.first()->groupImagePath(), home.thumbnails + "/CARD01.");
  home.posters->removeUnusedImages(home.library->imagePathsInUse());
  EXPECT_TRUE(QFileInfo::exists(home.thumbnails + "/CARD01."));
}

// An image is never named like a movie (a walk that met it would take it for
// a clip), and a long clip name still leaves a name the file system takes.
TEST(PosterStoreNames, ImageNamesCarryTheImageExtensionWithinTheNameLimit) {
  const QString longAscii(300, QLatin1Char('a'));
  const QString longWide = QString(150, QChar(0x00E9)) + QStringLiteral(".mov");  // two bytes each
  QString longEmoji;  // four bytes each, two UTF-16 units: never cut in half
  for (int i = 0; i < 70; ++i) longEmoji += QString::fromUtf8("\xF0\x9F\x98\x80");
  struct Case {
    QString name;
    QString expected;
  };
  const Case cases[] = {
      {"A001.MOV", "A001.MOV.png"},
      {"CARD01", "CARD01.png"},
      {"interview_take3.mov", "interview_take3.mov.png"},
      {longAscii, QString(241, QLatin1Char('a')) + ".png"},
      {longWide, QString(120, QChar(0x00E9)) + ".png"},
      {longEmoji, longEmoji.left(120) + ".png"},
  };
  for (const Case& c : cases) {
    const QString got = PosterStore::imageFileName(c.name);
    EXPECT_EQ(got, c.expected) << qPrintable(c.name);
    EXPECT_LE(got.toUtf8().size() + 10, 255);
  }
}

namespace {

// The part of a poster that is not the black bars: the white picture's box.
QRect drawnArea(const QImage& poster) {
  QRect box;
  for (int y = 0; y < poster.height(); ++y)
    for (int x = 0; x < poster.width(); ++x)
      if (qGray(poster.pixel(x, y)) > 128) box |= QRect(x, y, 1, 1);
  return box;
}

}  // namespace

// A picture keeps its displayed shape inside the 256 x 144 poster: a tall
// phone clip is pillarboxed, a scope clip letterboxed, and a clip stored
// 720 x 576 with 16:15 pixels is shown 4:3, not 5:4.
TEST_F(PosterStoreTest, PostersKeepThePicturesDisplayShape) {
  home.start();
  struct Case {
    const char* name;
    const char* size;
    const char* sar;
    QSize drawn;  // the picture's box inside the poster, within a pixel or two
  };
  const Case cases[] = {
      {"phone_9x16.mp4", "360x640", "1", QSize(81, 144)},
      {"pal_4x3.mov", "720x576", "16/15", QSize(192, 144)},
      {"scope_239.mov", "956x400", "1", QSize(256, 107)},
      {"hd_16x9.mov", "640x360", "1", QSize(256, 144)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString clip = home.folder("shapes") + "/" + c.name;
    const CommandResult made = testsupport::runTool(
        QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-f", "lavfi", "-i", QStringLiteral("color=c=white:s=%1:d=0.2:r=25").arg(c.size),
                                   "-vf", QStringLiteral("setsar=%1").arg(c.sar), "-c:v", "libx264", "-pix_fmt", "yuv420p", clip});
    ASSERT_EQ(made.exitCode, 0);
    const QString poster = home.posters->writeMoviePosterToDiskForMoviePath(clip);
    ASSERT_FALSE(poster.isEmpty());
    const QImage image(poster);
    ASSERT_EQ(image.size(), QSize(256, 144));
    const QRect drawn = drawnArea(image);
    EXPECT_NEAR(drawn.width(), c.drawn.width(), 2);
    EXPECT_NEAR(drawn.height(), c.drawn.height(), 2);
    // Centred: the bars on either side are alike.
    EXPECT_NEAR(drawn.left(), 255 - drawn.right(), 2);
    EXPECT_NEAR(drawn.top(), 143 - drawn.bottom(), 2);
  }
}
