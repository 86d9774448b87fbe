// The clip and group records and their stored dictionary forms.
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>

#include "library/HDMovieItem.h"
#include "library/MovieGroup.h"
#include "library/MovieThumbnail.h"
#include "library/OffloadRecord.h"
#include "support/TestSupport.h"

using testsupport::TempDir;

namespace {

bool makeSparseFile(const QString& path, qint64 size) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.resize(size);
}

QVariantMap clip(const QString& path, const QString& tag, const QString& image = QString()) {
  QVariantMap d{{"movieFilePath", path}, {"movieTag", tag}, {"lastKb", QByteArray()}};
  if (!image.isNull()) d.insert("imagePath", image);
  return d;
}

}  // namespace

TEST(MovieThumbnailTest, DisplaySizeAtTheUnitBoundaries) {
  TempDir dir;
  const struct {
    qint64 bytes;
    const char* expected;
  } cases[] = {
      {0, "0.00 MB"},
      {1500000, "1.50 MB"},
      {999999999, "1000.00 MB"},  // single precision rounds the quotient up
      {1000000000, "1.00 GB"},
      {2500000000LL, "2.50 GB"},
  };
  for (const auto& c : cases) {
    const QString path = dir.file(QString::number(c.bytes));
    ASSERT_TRUE(makeSparseFile(path, c.bytes));
    EXPECT_EQ(MovieThumbnail::findMovieSize(path).toStdString(), c.expected) << c.bytes;
  }
  EXPECT_EQ(MovieThumbnail::findMovieSize(dir.file("missing")), "N/A");
}

TEST(MovieThumbnailTest, CreationDateUsesTwelveHourClockWithTheRecordedQuirks) {
  // Files without a birth time show their modification time.
  TempDir dir;
  const struct {
    int hour, minute;
    const char* expected;
  } cases[] = {
      {15, 5, "07/04/2010 3:05 PM"}, {12, 5, "07/04/2010 12:05 AM"}, {0, 30, "07/04/2010 0:30 AM"},
      {13, 7, "07/04/2010 1:07 PM"}, {23, 59, "07/04/2010 11:59 PM"},
  };
  for (const auto& c : cases) {
    const QString path = dir.file(QStringLiteral("clip-%1-%2").arg(c.hour).arg(c.minute));
    ASSERT_TRUE(testsupport::writeFile(path, "x"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QDateTime when(QDate(2010, 7, 4), QTime(c.hour, c.minute), Qt::LocalTime);
    ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
    file.close();
    const QString shown = MovieThumbnail::findCreationDate(path);
    const QDateTime birth = QFileInfo(path).birthTime();
    if (birth.isValid()) {
      // The file system keeps a real creation time (now): only the form is checked.
      EXPECT_TRUE(QRegularExpression("^\\d\\d/\\d\\d/\\d{4} \\d{1,2}:\\d\\d (AM|PM)$").match(shown).hasMatch()) << qPrintable(shown);
    } else {
      EXPECT_EQ(shown.toStdString(), c.expected);
    }
  }
  EXPECT_EQ(MovieThumbnail::findCreationDate(dir.file("missing")), "N/A");
}

TEST(MovieThumbnailTest, NewAndEmptyRecords) {
  TempDir dir;
  const QString path = dir.file("A001.MOV");
  ASSERT_TRUE(testsupport::writeFile(path, QByteArray(2000000, 'x')));
  const MovieThumbnail made(dir.file("poster"), path);
  EXPECT_EQ(made.movieTag(), "A001.MOV");
  EXPECT_EQ(made.movieSize(), "2.00 MB");
  EXPECT_TRUE(made.lastKb().isEmpty());
  EXPECT_FALSE(made.movieVerified());

  const MovieThumbnail empty;
  EXPECT_EQ(empty.movieTag(), "");
  EXPECT_EQ(empty.movieSize(), "N/A");
  EXPECT_EQ(empty.creationDate(), "N/A");

  const HDMovieItem item("/cards/X/CLIP7.MXF");
  EXPECT_EQ(item.thumbnailItem()->movieTag(), "CLIP7.MXF");
}

TEST(MovieThumbnailTest, DictionaryRoundTripKeepsTheStoredTag) {
  TempDir dir;
  const QString path = dir.file("B002.MP4");
  ASSERT_TRUE(testsupport::writeFile(path, "data"));
  QVariantMap stored = clip(path, "renamed by hand", "/thumbs/B002.MP4");
  stored["lastKb"] = QByteArray("tail");
  const auto restored = MovieThumbnail::thumbnailFromDictionary(&stored);
  EXPECT_EQ(restored->movieFilePath(), path);
  EXPECT_EQ(restored->movieTag(), "renamed by hand");  // not recomputed from the path
  EXPECT_EQ(restored->lastKb(), QByteArray("tail"));
  EXPECT_EQ(restored->imagePath(), "/thumbs/B002.MP4");
  EXPECT_EQ(restored->movieSize(), "0.00 MB");  // recomputed from the file now
  EXPECT_EQ(restored->thumbailDictionary(), stored);

  // A clip without a poster stores no imagePath; none restores an empty record.
  const MovieThumbnail noPoster(QString(""), path);
  EXPECT_FALSE(noPoster.thumbailDictionary().contains("imagePath"));
  EXPECT_EQ(MovieThumbnail::thumbnailFromDictionary(nullptr)->movieTag(), "");
  // The settings file keeps data as text: text comes back as bytes.
  QVariantMap asText = stored;
  asText["lastKb"] = QStringLiteral("tail");
  EXPECT_EQ(MovieThumbnail::thumbnailFromDictionary(&asText)->lastKb(), QByteArray("tail"));
}

TEST(MovieGroupTest, RestoreStopsAtTheFirstMissingNumberAndSkipsNonDictionaries) {
  const struct {
    const char* name;
    QVariantMap entries;
    QStringList expectedTags;
  } cases[] = {
      {"gap after 2", {{"movie1", clip("/a/1", "one")}, {"movie2", clip("/a/2", "two")}, {"movie4", clip("/a/4", "four")}},
       {"one", "two"}},
      {"text at 2", {{"movie1", clip("/a/1", "one")}, {"movie2", "not a clip"}, {"movie3", clip("/a/3", "three")}},
       {"one", "three"}},
      {"no clips", {}, {}},
  };
  for (const auto& c : cases) {
    QVariantMap stored{{"groupId", "42"},       {"groupAttributes", QVariantMap{{"k", "v"}}},
                       {"rootPath", "/cards/A"}, {"groupTitle", "A"},
                       {"rootFiles", 7},         {"groupImagePath", "/thumbs/A."}};
    stored.insert(c.entries);
    const auto group = MovieGroup::groupFromDictionary(&stored);
    QStringList tags;
    for (const auto& movie : group->groupMovies()) tags.append(movie->movieTag());
    EXPECT_EQ(tags, c.expectedTags) << c.name;
    EXPECT_EQ(group->groupId(), "42");
    EXPECT_EQ(group->rootPath(), "/cards/A");
    EXPECT_EQ(group->groupTitle(), "A");
    EXPECT_EQ(group->groupImagePath(), "/thumbs/A.");
    EXPECT_EQ(group->totalFilesAtRootPath(), 7);
    EXPECT_EQ(group->groupAttributes(), (QVariantMap{{"k", "v"}}));
    EXPECT_FALSE(group->groupHasChangedSinceLastSaved());
    // Restored and unchanged: the stored form is the dictionary it came from.
    EXPECT_FALSE(group->createDictionaryForGroup()) << c.name;
    EXPECT_EQ(group->groupDictionary(), stored) << c.name;
  }
}

TEST(MovieGroupTest, StoredFormIsRebuiltOnlyWhenTheClipsChange) {
  auto group = MovieGroup::create();
  EXPECT_EQ(group->totalFilesAtRootPath(), 2147483647);
  EXPECT_EQ(group->rootPath(), "");
  EXPECT_TRUE(group->groupId().isNull());
  group->setRootPath("/cards/B");
  group->setGroupTitle("B");
  EXPECT_TRUE(group->createDictionaryForGroup());
  QVariantMap first = group->groupDictionary();
  EXPECT_FALSE(first.contains("groupId"));  // no id yet
  EXPECT_FALSE(first.contains("groupImagePath"));
  EXPECT_EQ(first.value("rootFiles").toInt(), 2147483647);

  // A title change alone does not make the group dirty.
  group->setGroupTitle("B renamed");
  EXPECT_FALSE(group->createDictionaryForGroup());

  group->setGroupMovies({MovieThumbnail::create("", "/cards/B/1.MOV"), MovieThumbnail::create("/t/2", "/cards/B/2.MOV")});
  EXPECT_TRUE(group->groupContainsMovieAtPath("/cards/B/2.MOV"));
  EXPECT_FALSE(group->groupContainsMovieAtPath("/cards/B/2.mov"));
  EXPECT_TRUE(group->groupHasChangedSinceLastSaved());
  EXPECT_TRUE(group->createDictionaryForGroup());
  const QVariantMap second = group->groupDictionary();
  EXPECT_EQ(second.value("groupTitle"), "B renamed");
  EXPECT_EQ(second.value("movie1").toMap().value("movieFilePath"), "/cards/B/1.MOV");
  EXPECT_FALSE(second.value("movie1").toMap().contains("imagePath"));
  EXPECT_EQ(second.value("movie2").toMap().value("imagePath"), "/t/2");
  EXPECT_FALSE(second.contains("movie3"));

  // Read back field for field by the next run.
  const auto again = MovieGroup::groupFromDictionary(&second);
  EXPECT_EQ(again->numberOfMovies(), 2);
  EXPECT_EQ(again->groupMovies().at(1)->imagePath(), "/t/2");
  EXPECT_EQ(again->groupTitle(), "B renamed");
}

TEST(MovieGroupTest, MissingValueEndsTheStoredForm) {
  // A null root path stands for a value that cannot be written: the keys
  // before it stay, the rest (and the clips) are left out.
  auto group = MovieGroup::create();
  group->setGroupId("7");
  group->setRootPath(QString());
  group->setGroupMovies({MovieThumbnail::create("", "/x/1.MOV")});
  EXPECT_TRUE(group->createDictionaryForGroup());
  const QVariantMap d = group->groupDictionary();
  EXPECT_EQ(d.value("groupId"), "7");
  EXPECT_TRUE(d.contains("groupAttributes"));
  EXPECT_FALSE(d.contains("rootPath"));
  EXPECT_FALSE(d.contains("groupTitle"));
  EXPECT_FALSE(d.contains("movie1"));
}

TEST(MovieGroupTest, TheLastCardCopyIsKeptInTheStoredFormAndOldFormsStillLoad) {
  // A record written before card copies existed: no state, and not dirty.
  const QVariantMap old{{"groupId", "3"}, {"groupAttributes", QVariantMap()}, {"rootPath", "/cards/C"},
                        {"groupTitle", "C"}, {"rootFiles", 2}, {"movie1", clip("/cards/C/1", "one")}};
  const auto group = MovieGroup::groupFromDictionary(&old);
  EXPECT_TRUE(group->offloadState().isEmpty());
  EXPECT_FALSE(OffloadRecord::fromMap(group->offloadState()));
  EXPECT_FALSE(group->createDictionaryForGroup());
  EXPECT_FALSE(group->groupDictionary().contains("offloadState"));

  // A finished copy makes the stored form due again, and reads back whole.
  CardOffload::Result result;
  result.filesInSource = 4;
  result.safeToFormat = true;
  result.destinations = {{"/d1/C", 4, false, {}, 0}, {"/d2/C", 4, false, {}, 0}};
  const QDateTime when = QDateTime::fromString("2026-06-14T09:30:00Z", Qt::ISODate);
  group->setOffloadState(OffloadRecord::fromResult(result, when).toMap());
  EXPECT_TRUE(group->createDictionaryForGroup());
  const QVariantMap stored = group->groupDictionary();
  EXPECT_EQ(stored.value("movie1").toMap().value("movieTag"), "one");
  const auto again = MovieGroup::groupFromDictionary(&stored);
  const auto record = OffloadRecord::fromMap(again->offloadState());
  ASSERT_TRUE(record);
  EXPECT_EQ(record->finished, when);
  EXPECT_EQ(record->destinations, (QStringList{"/d1/C", "/d2/C"}));
  EXPECT_EQ(record->verifiedDestinations, 2);
  EXPECT_TRUE(record->safeToFormat);

  // What the group list says of each outcome.
  struct Case {
    const char* name;
    bool safe, cancelled;
    int verified;
    QString text;
  } cases[] = {
      {"verified in one", true, false, 1, "verified in 1 destination"},
      {"verified in two", true, false, 2, "verified in 2 destinations"},
      {"cancelled", false, true, 1, "copy cancelled"},
      {"failed", false, false, 1, "copy failed"},
  };
  for (const Case& c : cases) {
    OffloadRecord each;
    each.safeToFormat = c.safe;
    each.cancelled = c.cancelled;
    each.verifiedDestinations = c.verified;
    EXPECT_EQ(each.stateText(), c.text) << c.name;
  }
}
