#include <QFile>
#include <QFileInfo>
#include <QProcess>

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

// Damaged again and again, as a disk that fails or a crash in another
// program would leave it: each damaged file keeps a copy of its own, and
// only past the bound do the oldest copies go.
TEST(UserDefaults, EachDamagedFileKeepsACopyOfItsOwn) {
  TempDir dir;
  const QString path = dir.file(QStringLiteral("Fenlo.json"));
  DiagnosticsCapture capture;
  auto copyName = [&](int n) { return n == 0 ? path + QStringLiteral(".bad") : path + QStringLiteral(".bad.%1").arg(n); };
  auto damage = [](int n) { return "{ \"FenloMovieGroups\": { \"" + QByteArray::number(n) + "\": {\"rootPath\": \"/card"; };
  const int rounds = UserDefaults::kKeptDamagedCopies + 2;
  for (int round = 0; round < rounds; ++round) {
    ASSERT_TRUE(writeFile(path, damage(round)));
    UserDefaults store(path);
    EXPECT_EQ(store.setAsideCopies(), QStringList{copyName(round)}) << "round " << round;
    EXPECT_EQ(readFile(copyName(round)), damage(round));
    // The store starts empty and writes a sound file again.
    EXPECT_TRUE(store.dictionaryForKey(QStringLiteral("FenloMovieGroups")).isEmpty());
    store.setObject(round, QStringLiteral("FenloItemViewIndex"));
    ASSERT_TRUE(store.synchronize());
  }
  for (int n = 0; n < rounds; ++n) {
    const bool kept = n >= rounds - UserDefaults::kKeptDamagedCopies;
    EXPECT_EQ(QFileInfo::exists(copyName(n)), kept) << qPrintable(copyName(n));
    if (kept) {
      EXPECT_EQ(readFile(copyName(n)), damage(n));
    }
  }
  // A sound file sets nothing aside.
  UserDefaults sound(path);
  EXPECT_TRUE(sound.setAsideCopies().isEmpty());
  EXPECT_EQ(sound.integerForKey(QStringLiteral("FenloItemViewIndex")), rounds - 1);
  EXPECT_EQ(capture.lines().filter(QStringLiteral("damaged; kept as")).size(), rounds);
}

// Valid JSON whose registered keys hold values of another shape would lose
// them at the next save: the file is kept aside whole, the well-shaped
// values stay and are written again, and single values that read as each
// other (a number stored as text) are no damage.
TEST(UserDefaults, WronglyShapedFileIsKeptAsideAndItsGoodValuesStay) {
  const QVariantMap defaults{{QStringLiteral("FenloMovieGroups"), QVariantMap()},
                             {QStringLiteral("FenloWatchList"), QVariantList()},
                             {QStringLiteral("FenloThumbnailsFolder"), QStringLiteral("/t")},
                             {QStringLiteral("FenloItemViewIndex"), 1}};
  struct Case {
    const char* text;
    bool setAside;
  };
  const Case cases[] = {
      {R"({"FenloMovieGroups": [{"rootPath": "/card"}], "FenloThumbnailsFolder": "/mine"})", true},
      {R"({"FenloMovieGroups": "1234", "FenloThumbnailsFolder": "/mine"})", true},
      {R"({"FenloMovieGroups": null, "FenloThumbnailsFolder": "/mine"})", true},
      {R"({"FenloWatchList": {"a": 1}, "FenloThumbnailsFolder": "/mine"})", true},
      {R"({"FenloThumbnailsFolder": {"path": "/x"}, "FenloMovieGroups": {"1": {"rootPath": "/card"}}})", true},
      {R"({"FenloItemViewIndex": "0", "FenloThumbnailsFolder": "/mine"})", false},
      {R"({"FenloMovieGroups": {"1": {"rootPath": "/card"}}, "Unregistered": [1], "FenloThumbnailsFolder": "/mine"})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TempDir dir;
    const QString path = dir.file(QStringLiteral("Fenlo.json"));
    ASSERT_TRUE(writeFile(path, c.text));
    DiagnosticsCapture capture;
    {
      UserDefaults store(path);
      store.registerDefaults(defaults);
      if (!c.setAside) {
        EXPECT_TRUE(store.setAsideCopies().isEmpty());
        EXPECT_EQ(readFile(path), QByteArray(c.text));
        EXPECT_TRUE(capture.lines().isEmpty());
        continue;
      }
      EXPECT_EQ(store.setAsideCopies(), QStringList{path + QStringLiteral(".bad")});
      EXPECT_EQ(readFile(path + QStringLiteral(".bad")), QByteArray(c.text));
      EXPECT_TRUE(capture.contains(QStringLiteral("wrong shape")));
      // The misshapen value is gone, the default answers; the others stay.
      EXPECT_TRUE(store.dictionaryForKey(QStringLiteral("FenloMovieGroups")).size() <= 1);
      const QVariantMap library{{QStringLiteral("7"), QVariantMap{{QStringLiteral("rootPath"), QStringLiteral("/new")}}}};
      store.setObject(library, QStringLiteral("FenloMovieGroups"));
      ASSERT_TRUE(store.synchronize());
    }
    UserDefaults again(path);
    again.registerDefaults(defaults);
    EXPECT_TRUE(again.setAsideCopies().isEmpty());
    EXPECT_EQ(again.dictionaryForKey(QStringLiteral("FenloMovieGroups")).keys(), QStringList{QStringLiteral("7")});
    const QString folder = again.stringForKey(QStringLiteral("FenloThumbnailsFolder"));
    EXPECT_TRUE(folder == QStringLiteral("/mine") || folder == QStringLiteral("/t")) << qPrintable(folder);
  }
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

namespace {

const QString kLibrary = QStringLiteral("FenloMovieGroups");

QVariantMap groupEntry(const QString& id) {
  return {{QStringLiteral("groupId"), id}, {QStringLiteral("groupName"), id}};
}

QVariantMap libraryInFile(const QString& path) {
  UserDefaults store(path);
  return store.dictionaryForKey(kLibrary);
}

}  // namespace

// Two real processes save different groups into one file at the same time:
// every group of both, and each one's plain key, is in the file afterwards.
TEST(UserDefaults, TwoProcessesSavingGroupsAtOnceLoseNone) {
  TempDir dir;
  const QString path = dir.file(QStringLiteral("Fenlo.json"));
  {
    UserDefaults store(path);
    store.setObject(QVariantMap{{QStringLiteral("old"), groupEntry(QStringLiteral("old"))},
                                {QStringLiteral("gone"), groupEntry(QStringLiteral("gone"))}},
                    kLibrary);
    ASSERT_TRUE(store.synchronize());
  }
  constexpr int kSaves = 60;
  QProcess first;
  QProcess second;
  first.start(QStringLiteral(FENLO_DEFAULTS_WRITER), {path, QStringLiteral("a"), QString::number(kSaves)});
  second.start(QStringLiteral(FENLO_DEFAULTS_WRITER),
               {path, QStringLiteral("b"), QString::number(kSaves), QStringLiteral("gone")});
  ASSERT_TRUE(first.waitForFinished(60000));
  ASSERT_TRUE(second.waitForFinished(60000));
  EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().constData();
  EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().constData();

  const QVariantMap library = libraryInFile(path);
  EXPECT_EQ(library.size(), 2 * kSaves + 1);
  for (int i = 0; i < kSaves; ++i) {
    for (const char* prefix : {"a", "b"}) {
      const QString id = QStringLiteral("%1-%2").arg(QLatin1String(prefix)).arg(i);
      EXPECT_EQ(library.value(id).toMap(), groupEntry(id)) << qPrintable(id);
    }
  }
  EXPECT_TRUE(library.contains(QStringLiteral("old")));
  EXPECT_FALSE(library.contains(QStringLiteral("gone")));
  UserDefaults store(path);
  EXPECT_EQ(store.integerForKey(QStringLiteral("writer-a")), kSaves);
  EXPECT_EQ(store.integerForKey(QStringLiteral("writer-b")), kSaves);
}

// Within one process the same rules hold between two stores on one file: a
// store saving later neither drops the other's groups nor brings back one the
// other removed, and a key it never set takes the file's value at its save.
TEST(UserDefaults, LaterSaveMergesEntriesAndKeepsOthersKeys) {
  TempDir dir;
  const QString path = dir.file(QStringLiteral("Fenlo.json"));
  {
    UserDefaults seed(path);
    seed.setObject(QVariantMap{{QStringLiteral("1"), groupEntry(QStringLiteral("1"))},
                               {QStringLiteral("2"), groupEntry(QStringLiteral("2"))}},
                   kLibrary);
    ASSERT_TRUE(seed.synchronize());
  }
  UserDefaults one(path);
  UserDefaults two(path);
  for (UserDefaults* store : {&one, &two}) store->registerMergeRule(kLibrary, UserDefaults::mergeDictionaryEntries);

  QVariantMap library = one.dictionaryForKey(kLibrary);
  library.remove(QStringLiteral("1"));
  library.insert(QStringLiteral("3"), groupEntry(QStringLiteral("3")));
  one.setObject(library, kLibrary);
  one.setObject(QStringLiteral("/opt/ffmpeg"), QStringLiteral("FenloFFmpegPath"));
  ASSERT_TRUE(one.synchronize());

  library = two.dictionaryForKey(kLibrary);
  QVariantMap renamed = groupEntry(QStringLiteral("2"));
  renamed.insert(QStringLiteral("groupName"), QStringLiteral("Card B"));
  library.insert(QStringLiteral("2"), renamed);
  library.insert(QStringLiteral("4"), groupEntry(QStringLiteral("4")));
  two.setObject(library, kLibrary);
  ASSERT_TRUE(two.synchronize());

  const QVariantMap merged = libraryInFile(path);
  EXPECT_EQ(merged.keys(), (QStringList{QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")}));
  EXPECT_EQ(merged.value(QStringLiteral("2")).toMap(), renamed);
  EXPECT_EQ(two.stringForKey(QStringLiteral("FenloFFmpegPath")), QStringLiteral("/opt/ffmpeg"));
  EXPECT_EQ(two.dictionaryForKey(kLibrary), merged);
}
