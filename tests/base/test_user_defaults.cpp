#include <QFile>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "base/Diagnostics.h"
#include "base/UserDefaults.h"
#include "support/TestSupport.h"

using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

TEST(UserDefaults, RegisteredDefaultsAnswerButAreNeverWritten) {
  TempDir dir;
  const QString path = dir.file(QStringLiteral("Fenlo.json"));
  {
    UserDefaults store(path);
    store.registerDefaults({{QStringLiteral("FenloRecursiveMovieSearch"), true},
                            {QStringLiteral("FenloFFmpegPath"), QStringLiteral("/usr/bin/ffmpeg")}});
    EXPECT_TRUE(store.boolForKey(QStringLiteral("FenloRecursiveMovieSearch")));
    store.setObject(QStringLiteral("/opt/ffmpeg"), QStringLiteral("FenloFFmpegPath"));
    EXPECT_EQ(store.stringForKey(QStringLiteral("FenloFFmpegPath")), QStringLiteral("/opt/ffmpeg"));
    EXPECT_TRUE(store.synchronize());
  }
  const QByteArray text = readFile(path);
  EXPECT_TRUE(text.contains("\"FenloFFmpegPath\": \"/opt/ffmpeg\"")) << text.constData();
  EXPECT_FALSE(text.contains("FenloRecursiveMovieSearch"));
}

TEST(UserDefaults, NestedListsAndDictionariesSurviveARestart) {
  TempDir dir;
  const QString path = dir.file(QStringLiteral("Fenlo.json"));
  const QVariantList groups = {
      QVariantMap{{QStringLiteral("groupName"), QStringLiteral("Card A")},
                  {QStringLiteral("groupMovies"), QVariantList{QStringLiteral("/m/a b.MXF"), QStringLiteral("/m/é.MXF")}},
                  {QStringLiteral("watch"), true},
                  {QStringLiteral("count"), 3}}};
  {
    UserDefaults store(path);
    store.setObject(groups, QStringLiteral("FenloMovieGroups"));
    ASSERT_TRUE(store.synchronize());
  }
  UserDefaults again(path);
  const QVariantList back = again.arrayForKey(QStringLiteral("FenloMovieGroups"));
  ASSERT_EQ(back.size(), 1);
  const QVariantMap group = back.first().toMap();
  EXPECT_EQ(group.value(QStringLiteral("groupName")).toString(), QStringLiteral("Card A"));
  EXPECT_EQ(group.value(QStringLiteral("groupMovies")).toStringList(),
            (QStringList{QStringLiteral("/m/a b.MXF"), QStringLiteral("/m/é.MXF")}));
  EXPECT_TRUE(group.value(QStringLiteral("watch")).toBool());
  EXPECT_EQ(group.value(QStringLiteral("count")).toInt(), 3);

  again.removeObjectForKey(QStringLiteral("FenloMovieGroups"));
  EXPECT_TRUE(again.arrayForKey(QStringLiteral("FenloMovieGroups")).isEmpty());
}

TEST(UserDefaults, DamagedFileIsKeptAsideAndDefaultsApply) {
  TempDir dir;
  const QString path = dir.file(QStringLiteral("Fenlo.json"));
  const QByteArray damaged = "{ \"FenloMovieGroups\": [ {\"groupName\": \"half";
  ASSERT_TRUE(writeFile(path, damaged));
  DiagnosticsCapture capture;
  {
    UserDefaults store(path);
    store.registerDefaults({{QStringLiteral("FenloThumbnailsPath"), QStringLiteral("/t")}});
    EXPECT_EQ(store.stringForKey(QStringLiteral("FenloThumbnailsPath")), QStringLiteral("/t"));
    EXPECT_TRUE(store.arrayForKey(QStringLiteral("FenloMovieGroups")).isEmpty());
    store.setObject(1, QStringLiteral("FenloViewType"));
    EXPECT_TRUE(store.synchronize());
  }
  EXPECT_EQ(readFile(path + QStringLiteral(".bad")), damaged);
  EXPECT_EQ(capture.lines().size(), 1);
  EXPECT_TRUE(capture.contains(QStringLiteral("damaged")));
  EXPECT_TRUE(readFile(path).contains("FenloViewType"));
}

namespace {

mode_t fileMode(const QString& path) {
  struct stat info {};
  return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// The store holds the version server's password: only its user may read it.
TEST(UserDefaults, FileIsPrivateAndStaysSoAcrossRewrites) {
  testsupport::TempDir dir;
  const QString fresh = dir.file("fresh.json");
  const QString loose = dir.file("loose.json");
  ASSERT_TRUE(testsupport::writeFile(loose, "{\"a\": 1}"));
  ::chmod(QFile::encodeName(loose).constData(), 0644);
  for (const QString& path : {fresh, loose}) {
    UserDefaults store(path);
    for (int i = 0; i < 3; ++i) {
      store.setObject(QStringLiteral("secret-%1").arg(i), QStringLiteral("BRNUpdateServerPassword"));
      ASSERT_TRUE(store.synchronize());
      EXPECT_EQ(fileMode(path), mode_t(0600)) << qPrintable(path) << " after write " << i;
    }
  }
  UserDefaults reopened(loose);
  EXPECT_EQ(reopened.stringForKey(QStringLiteral("BRNUpdateServerPassword")), QStringLiteral("secret-2"));
  EXPECT_EQ(reopened.integerForKey(QStringLiteral("a")), 1);
}

}  // namespace
