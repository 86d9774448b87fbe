// Clip files a camera split one recording into are one shot of the library:
// assembled per family on generated cards, never across cards where the
// identifier is only a name, and kept through the stored form.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <map>

#include "base/Diagnostics.h"
#include "library/MovieGroup.h"
#include "library/ShotAssembly.h"
#include "support_library.h"

using librarytest::LibraryHome;
using librarytest::waitUntil;

namespace {

using librarytest::GeneratedCards;

const GeneratedCards& cards() { return librarytest::generatedCards("cards_p2_sony.py"); }

// Each card's series from the manifest: the clips of one span identifier
// in the generator's recording order.
std::map<QString, QStringList> expectedSeries(const QJsonObject& card) {
  std::map<QString, QStringList> series;
  for (const QJsonValue& clip : card.value("clips").toArray()) {
    const QString span = clip.toObject().value("spanIdentifier").toString();
    if (!span.isEmpty()) series[span].append(clip.toObject().value("path").toString());
  }
  return series;
}

QList<QStringList> shotsOf(const MovieGroupPtr& group) {
  QList<QStringList> shots;
  for (const auto& movie : group->groupMovies()) shots.append(movie->partFilePaths());
  return shots;
}

class ShotsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FENLO_REQUIRE_TOOL("ffmpeg");
    FENLO_REQUIRE_TOOL("python3");
    Diagnostics::setStandardErrorEnabled(false);
  }
  void TearDown() override { Diagnostics::setStandardErrorEnabled(true); }
  // Imports the card or folder and answers the group made of it (none when none was).
  MovieGroupPtr importedGroup(const QString& root) {
    home.imports->createGroupForItemAtPath(root, false);
    MovieGroupPtr group;
    for (const auto& g : home.library->movieGroups())
      if (g->rootPath() == root) group = g;
    return group;
  }
  LibraryHome home;
};

}  // namespace

TEST_F(ShotsTest, EachFamilysSeriesIsOneShotInRecordingOrder) {
  const GeneratedCards& generated = cards();
  ASSERT_FALSE(generated.manifest.isEmpty()) << qPrintable(generated.error);
  int checked = 0;
  for (const QJsonValue& value : generated.manifest.value("cards").toArray()) {
    const QJsonObject card = value.toObject();
    QStringList files;
    for (const QJsonValue& clip : card.value("clips").toArray()) files.append(clip.toObject().value("path").toString());
    // Handed over last part first: the family's order still holds.
    std::reverse(files.begin(), files.end());
    const QList<QStringList> shots = ShotAssembly::shotsForClipPaths(files);
    const std::map<QString, QStringList> series = expectedSeries(card);
    qsizetype joined = 0;
    for (const auto& [span, parts] : series) {
      SCOPED_TRACE(qPrintable(card.value("family").toString() + " " + span));
      if (parts.size() < 2) continue;
      EXPECT_TRUE(shots.contains(parts)) << qPrintable(parts.join(", "));
      joined += parts.size() - 1;
      ++checked;
    }
    // Every other file is a shot of its own.
    EXPECT_EQ(shots.size(), files.size() - joined) << qPrintable(card.value("family").toString());
  }
  EXPECT_GE(checked, 3);  // P2, XDCAM EX and JVC each have a span
}

TEST_F(ShotsTest, NameIdentifiersThatCollideOnTwoCardsAreTwoShots) {
  const GeneratedCards& generated = cards();
  ASSERT_FALSE(generated.manifest.isEmpty()) << qPrintable(generated.error);
  for (const QJsonValue& value : generated.manifest.value("cards").toArray()) {
    const QJsonObject card = value.toObject();
    const QString family = card.value("family").toString();
    if (family == "xdcamhd") continue;  // no spans
    const std::map<QString, QStringList> series = expectedSeries(card);
    const auto spanned = std::find_if(series.begin(), series.end(), [](const auto& s) { return s.second.size() > 1; });
    ASSERT_NE(spanned, series.end()) << qPrintable(family);
    // The same card copied beside itself: equal names, another card.
    const QString root = card.value("root").toString();
    const QString copy = home.folder("second-" + family) + "/CARD";
    ASSERT_EQ(testsupport::runOffMainThread("cp", {"-a", root, copy}).exitCode, 0);
    QStringList files = spanned->second;
    QStringList copied;
    for (const QString& part : spanned->second) copied.append(copy + part.mid(root.size()));
    files = QStringList{files.first(), copied.first()} + files.mid(1) + copied.mid(1);
    const QList<QStringList> shots = ShotAssembly::shotsForClipPaths(files);
    EXPECT_EQ(shots, (QList<QStringList>{spanned->second, copied})) << qPrintable(family);
  }
}

TEST_F(ShotsTest, ImportMakesShotsWithTheFirstPartsPosterAndStoresEveryFile) {
  const GeneratedCards& generated = cards();
  ASSERT_FALSE(generated.manifest.isEmpty()) << qPrintable(generated.error);
  QString root;
  QJsonObject exCard;
  for (const QJsonValue& value : generated.manifest.value("cards").toArray())
    if (value.toObject().value("family").toString() == "xdcamex") exCard = value.toObject();
  ASSERT_FALSE(exCard.isEmpty());
  root = exCard.value("root").toString();
  const std::map<QString, QStringList> series = expectedSeries(exCard);
  const QStringList parts = series.at("123_0001");
  ASSERT_EQ(parts.size(), 2);

  home.start(60000);
  const MovieGroupPtr group = importedGroup(root);
  ASSERT_TRUE(group);
  const QList<QStringList> shots = shotsOf(group);
  ASSERT_TRUE(shots.contains(parts));
  EXPECT_EQ(group->numberOfMovies(), exCard.value("clips").toArray().size() - 1);
  EXPECT_TRUE(group->groupContainsMovieAtPath(parts.last()));
  const MovieThumbnailPtr shot = group->groupMovies().at(int(shots.indexOf(parts)));
  EXPECT_EQ(shot->movieFilePath(), parts.first());
  EXPECT_EQ(shot->partCount(), 2);
  EXPECT_FALSE(shot->imagePath().isEmpty());

  // The stored group lists every file as a clip entry of its own (what a
  // reader without shots shows), and reads back as the same shots.
  ASSERT_TRUE(waitUntil([&] { return !group->groupId().isNull(); }));
  group->createDictionaryForGroup();
  const QVariantMap stored = group->groupDictionary();
  int entries = 0;
  while (stored.contains(QStringLiteral("movie%1").arg(entries + 1))) {
    EXPECT_FALSE(stored.value(QStringLiteral("movie%1").arg(entries + 1)).toMap().value("movieFilePath").toString().isEmpty());
    ++entries;
  }
  EXPECT_EQ(entries, exCard.value("clips").toArray().size());
  const MovieGroupPtr restored = MovieGroup::groupFromDictionary(&stored);
  EXPECT_EQ(shotsOf(restored), shots);
  EXPECT_FALSE(restored->groupHasChangedSinceLastSaved());
}

TEST_F(ShotsTest, StoredGroupsOfThePreviousFormAndBrokenLinksLoadAsShotsOfOne) {
  auto clip = [](const QString& path) {
    return QVariantMap{{"movieFilePath", path}, {"movieTag", path.section('/', -1)}, {"lastKb", QByteArray()}};
  };
  struct Case {
    const char* name;
    QList<QVariantMap> entries;
    QList<QStringList> shots;
  };
  QVariantMap linked = clip("/c/a_02.MP4");
  linked.insert("shotOf", "/c/a_01.MP4");
  QVariantMap stray = clip("/c/b_02.MP4");
  stray.insert("shotOf", "/c/elsewhere.MP4");  // its first part is not the entry before it
  const Case cases[] = {
      {"previous form", {clip("/c/a_01.MP4"), clip("/c/a_02.MP4")}, {{"/c/a_01.MP4"}, {"/c/a_02.MP4"}}},
      {"joined", {clip("/c/a_01.MP4"), linked, clip("/c/z.MP4")}, {{"/c/a_01.MP4", "/c/a_02.MP4"}, {"/c/z.MP4"}}},
      {"stray link", {clip("/c/a_01.MP4"), stray}, {{"/c/a_01.MP4"}, {"/c/b_02.MP4"}}},
      {"link first", {linked, clip("/c/z.MP4")}, {{"/c/a_02.MP4"}, {"/c/z.MP4"}}},
  };
  for (const Case& c : cases) {
    QVariantMap dictionary{{"groupId", "g"}, {"rootPath", "/c"}, {"groupTitle", "c"}, {"groupAttributes", QVariantMap()}};
    for (int i = 0; i < c.entries.size(); ++i) dictionary.insert(QStringLiteral("movie%1").arg(i + 1), c.entries.at(i));
    const MovieGroupPtr group = MovieGroup::groupFromDictionary(&dictionary);
    EXPECT_EQ(shotsOf(group), c.shots) << c.name;
  }
}

TEST_F(ShotsTest, JvcQuickTimePartsJoinByTheirNumberAfterTheFirstUnderscore) {
  const QString outdir = home.folder("other");
  const CommandResult result = testsupport::runOffMainThread(
      "python3", {testsupport::fixtureScript("cards_other.py"), outdir, "--clips", "3", "--nonmedia", "0"}, 300000);
  ASSERT_EQ(result.exitCode, 0) << result.standardError.constData();
  const QJsonObject manifest = QJsonDocument::fromJson(testsupport::readFile(outdir + "/manifest.json")).object();
  QStringList files;
  for (const QJsonValue& clip : manifest.value("clips").toArray())
    if (clip.toObject().value("family").toString() == "jvc_quicktime") files.append(clip.toObject().value("path").toString());
  ASSERT_EQ(files.size(), 3);  // C0001_01, C0001_02, C0002_01
  const QList<QStringList> expected{{files.at(0), files.at(1)}, {files.at(2)}};
  EXPECT_EQ(ShotAssembly::shotsForClipPaths(files), expected);
  EXPECT_EQ(ShotAssembly::shotsForClipPaths({files.at(1), files.at(2), files.at(0)}),
            (QList<QStringList>{{files.at(0), files.at(1)}, {files.at(2)}}));
}

TEST_F(ShotsTest, APartThatArrivesLaterJoinsItsShotInTheWatchedGroup) {
  const GeneratedCards& generated = cards();
  ASSERT_FALSE(generated.manifest.isEmpty()) << qPrintable(generated.error);
  QJsonObject exCard;
  for (const QJsonValue& value : generated.manifest.value("cards").toArray())
    if (value.toObject().value("family").toString() == "xdcamex") exCard = value.toObject();
  ASSERT_FALSE(exCard.isEmpty());
  // A copy of the card whose first part is still being copied in.
  const QString card = home.folder("late") + "/XDCAMEX";
  ASSERT_EQ(testsupport::runOffMainThread("cp", {"-a", exCard.value("root").toString(), card}).exitCode, 0);
  const QStringList parts = expectedSeries(exCard).at("123_0001");
  QStringList copied;
  for (const QString& part : parts) copied.append(card + part.mid(exCard.value("root").toString().size()));
  const QString aside = home.folder("aside") + "/first.MP4";
  ASSERT_TRUE(QFile::rename(copied.first(), aside));

  home.start(200);
  const MovieGroupPtr group = importedGroup(card);
  ASSERT_TRUE(group);
  EXPECT_TRUE(shotsOf(group).contains(QStringList{copied.last()}));
  const int before = group->numberOfMovies();

  ASSERT_TRUE(QFile::rename(aside, copied.first()));
  ASSERT_TRUE(waitUntil([&] { return shotsOf(group).contains(copied); }, 30000));
  EXPECT_EQ(group->numberOfMovies(), before);
  EXPECT_FALSE(shotsOf(group).contains(QStringList{copied.last()}));
}

namespace {

// The spanned cards of every family.
const GeneratedCards& spannedCards() { return librarytest::generatedCards("cards_spans.py"); }

QStringList strings(const QJsonValue& value) {
  QStringList out;
  for (const QJsonValue& item : value.toArray()) out.append(item.toString());
  return out;
}

QStringList present(const QJsonObject& shot) {
  QStringList parts = strings(shot.value("parts"));
  for (const QString& missing : strings(shot.value("missing"))) parts.removeAll(missing);
  return parts;
}

// The files on the named cards, in the order a walk of them hands over.
QStringList filesOnCards(const QJsonObject& manifest, const QStringList& cardNames) {
  QStringList files;
  for (const QString& card : cardNames)
    for (const QJsonValue& value : manifest.value("shots").toArray()) {
      const QJsonObject shot = value.toObject();
      if (strings(shot.value("cards")).first() != card) continue;
      for (const QString& part : present(shot))
        if (!files.contains(part) && part.startsWith(manifest.value("cards").toObject().value(card).toString() + "/"))
          files.append(part);
    }
  return files;
}

}  // namespace

TEST_F(ShotsTest, SpannedCardsOfEveryFamilyAreShotsWithTheirMissingParts) {
  const GeneratedCards& generated = spannedCards();
  ASSERT_FALSE(generated.manifest.isEmpty()) << qPrintable(generated.error);
  for (const char* card : {"XDCAMEX3", "GOPRO", "AVCHD"}) {
    SCOPED_TRACE(card);
    QStringList files = filesOnCards(generated.manifest, {card});
    std::reverse(files.begin(), files.end());  // the family's order, not the walk's
    const QList<ShotAssembly::Shot> shots = ShotAssembly::assembledShots(files);
    int expected = 0;
    for (const QJsonValue& value : generated.manifest.value("shots").toArray()) {
      const QJsonObject shot = value.toObject();
      if (strings(shot.value("cards")) != QStringList{card}) continue;
      ++expected;
      const auto found = std::find_if(shots.begin(), shots.end(), [&](const ShotAssembly::Shot& s) {
        return s.parts == present(shot);
      });
      ASSERT_NE(found, shots.end()) << qPrintable(present(shot).join(", "));
      EXPECT_EQ(found->missing, strings(shot.value("missing")));
      EXPECT_EQ(found->whole, strings(shot.value("parts")));
    }
    EXPECT_EQ(shots.size(), expected);
  }
}

TEST_F(ShotsTest, AP2ShotOnTwoCardsJoinsInEitherOrderAndACopyNeverJoinsTwice) {
  const GeneratedCards& generated = spannedCards();
  ASSERT_FALSE(generated.manifest.isEmpty()) << qPrintable(generated.error);
  const QJsonObject cardsOf = generated.manifest.value("cards").toObject();
  auto clip = [&](const char* card, const char* name) {
    return cardsOf.value(card).toString() + "/CONTENTS/VIDEO/" + name + ".MXF";
  };
  const QString first = clip("P2A", "0001XY");
  const QString second = clip("P2B", "0002XY");
  const QString copy = clip("P2A_COPY", "0001XY");
  struct Case {
    const char* name;
    QStringList files;
    QList<QStringList> shots;
    QList<QStringList> missing;
  };
  const Case cases[] = {
      {"first card, then the second", {first, second}, {{first, second}}, {{}}},
      {"second card, then the first", {second, first}, {{first, second}}, {{}}},
      {"first card only", {first}, {{first}}, {{clip("P2A", "0002XY")}}},
      {"second card only", {second}, {{second}}, {{clip("P2B", "0001XY")}}},
      // The copy still misses its second clip: the second card joins one of them only.
      {"with a copy of the first card", {first, second, copy}, {{first, second}, {copy}}, {{}, {clip("P2A_COPY", "0002XY")}}},
      {"the copy first", {copy, first, second}, {{copy, second}, {first}}, {{}, {clip("P2A", "0002XY")}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QList<ShotAssembly::Shot> shots = ShotAssembly::assembledShots(c.files);
    QList<QStringList> parts, missing;
    for (const ShotAssembly::Shot& shot : shots) {
      parts.append(shot.parts);
      missing.append(shot.missing);
    }
    EXPECT_EQ(parts, c.shots);
    EXPECT_EQ(missing, c.missing);
  }
}

TEST_F(ShotsTest, AnIncompleteShotKeepsItsMissingPartsThroughSaveAndLoad) {
  const GeneratedCards& generated = spannedCards();
  ASSERT_FALSE(generated.manifest.isEmpty()) << qPrintable(generated.error);
  const QString root = generated.manifest.value("cards").toObject().value("XDCAMEX3").toString();
  QJsonObject incomplete;
  for (const QJsonValue& value : generated.manifest.value("shots").toArray())
    if (!value.toObject().value("missing").toArray().isEmpty() && value.toObject().value("parts").toArray().first().toString().startsWith(root))
      incomplete = value.toObject();
  ASSERT_FALSE(incomplete.isEmpty());

  home.start(60000);
  const MovieGroupPtr group = importedGroup(root);
  ASSERT_TRUE(group);
  MovieThumbnailPtr shot;
  for (const auto& movie : group->groupMovies())
    if (movie->partFilePaths() == present(incomplete)) shot = movie;
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->wholePartPaths(), strings(incomplete.value("parts")));
  ASSERT_EQ(shot->missingParts().size(), 1);
  EXPECT_EQ(shot->missingParts().first().position, 1);

  ASSERT_TRUE(waitUntil([&] { return !group->groupId().isNull(); }));
  group->createDictionaryForGroup();
  const QVariantMap stored = group->groupDictionary();
  const MovieGroupPtr restored = MovieGroup::groupFromDictionary(&stored);
  EXPECT_EQ(shotsOf(restored), shotsOf(group));
  MovieThumbnailPtr back;
  for (const auto& movie : restored->groupMovies())
    if (movie->movieFilePath() == shot->movieFilePath()) back = movie;
  ASSERT_TRUE(back);
  EXPECT_EQ(back->missingParts(), shot->missingParts());
  EXPECT_EQ(back->wholePartPaths(), strings(incomplete.value("parts")));
  // A record without the key (every older library) and one with a broken entry miss nothing.
  for (const QVariant& entries : {QVariant(), QVariant(QVariantList{QVariantMap{{"position", "x"}}, 7})}) {
    QVariantMap record{{"movieFilePath", "/c/a.MP4"}, {"movieTag", "a.MP4"}, {"lastKb", QByteArray()}};
    if (entries.isValid()) record.insert("missingParts", entries);
    EXPECT_TRUE(MovieThumbnail::thumbnailFromDictionary(&record)->missingParts().isEmpty());
  }
}

TEST_F(ShotsTest, AP2ShotOnTwoCardsImportedApartIsWholeInTheFirstCardsGroupInEitherOrder) {
  const GeneratedCards& generated = spannedCards();
  ASSERT_FALSE(generated.manifest.isEmpty()) << qPrintable(generated.error);
  const QJsonObject roots = generated.manifest.value("cards").toObject();
  const QString first = roots.value("P2A").toString() + "/CONTENTS/VIDEO/0001XY.MXF";
  const QString second = roots.value("P2B").toString() + "/CONTENTS/VIDEO/0002XY.MXF";
  struct Case {
    const char* name;
    QStringList cards;
    QList<QStringList> shotsOfA;  // the first card's group
    QList<QStringList> shotsOfB;
    int missingOfA;
  };
  const Case cases[] = {
      {"first card, then the second", {"P2A", "P2B"}, {{first, second}}, {{second}}, 0},
      {"second card, then the first", {"P2B", "P2A"}, {{first, second}}, {{second}}, 0},
      {"first card only", {"P2A"}, {{first}}, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LibraryHome library;
    library.start(60000);
    for (const QString& card : c.cards) library.imports->createGroupForItemAtPath(roots.value(card).toString(), false);
    MovieGroupPtr a, b;
    for (const auto& g : library.library->movieGroups()) {
      if (g->rootPath() == roots.value("P2A").toString()) a = g;
      if (g->rootPath() == roots.value("P2B").toString()) b = g;
    }
    ASSERT_TRUE(a);
    EXPECT_EQ(shotsOf(a), c.shotsOfA);
    EXPECT_EQ(a->groupMovies().first()->missingParts().size(), c.missingOfA);
    if (c.shotsOfB.isEmpty()) continue;
    ASSERT_TRUE(b);
    // The second card's group keeps its own file, its first part being on the other card.
    EXPECT_EQ(shotsOf(b), c.shotsOfB);
    ASSERT_EQ(b->groupMovies().first()->missingParts().size(), 1);
    EXPECT_TRUE(b->groupMovies().first()->missingParts().first().path.endsWith("/0001XY.MXF"));
    // The joined shot is stored with the first card's group and reads back whole.
    ASSERT_TRUE(waitUntil([&] { return !a->groupId().isNull(); }));
    a->createDictionaryForGroup();
    const QVariantMap stored = a->groupDictionary();
    EXPECT_EQ(shotsOf(MovieGroup::groupFromDictionary(&stored)), c.shotsOfA);
  }
}

TEST_F(ShotsTest, ChaptersAndSegmentsOfTwoCardsWithTheSameNamesNeverJoin) {
  const GeneratedCards& generated = spannedCards();
  ASSERT_FALSE(generated.manifest.isEmpty()) << qPrintable(generated.error);
  for (const char* card : {"GOPRO", "AVCHD", "XDCAMEX3"}) {
    SCOPED_TRACE(card);
    const QString root = generated.manifest.value("cards").toObject().value(card).toString();
    const QString copy = home.folder(QStringLiteral("copy-%1").arg(card)) + "/CARD";
    ASSERT_EQ(testsupport::runOffMainThread("cp", {"-a", root, copy}).exitCode, 0);
    const QStringList files = filesOnCards(generated.manifest, {card});
    QStringList copied;
    for (const QString& file : files) copied.append(copy + file.mid(root.size()));
    // Interleaved, as a walk of a folder holding both may hand them over.
    QStringList both;
    for (qsizetype i = 0; i < files.size(); ++i) both << files.at(i) << copied.at(i);
    const QList<ShotAssembly::Shot> alone = ShotAssembly::assembledShots(files);
    const QList<ShotAssembly::Shot> together = ShotAssembly::assembledShots(both);
    ASSERT_EQ(together.size(), 2 * alone.size());
    for (const ShotAssembly::Shot& shot : together) {
      const bool original = shot.parts.first().startsWith(root + "/");
      for (const QString& part : shot.parts) EXPECT_EQ(part.startsWith(root + "/"), original) << qPrintable(part);
      // Each copy still misses what its card misses.
      for (const QString& part : shot.missing) EXPECT_EQ(part.startsWith(root + "/"), original) << qPrintable(part);
    }
  }
}
