// The "first entry containing" look-up: the same answers as listing the
// folder every time, one listing per settled folder, and a folder that
// changed listed again.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>

#include "support/TestSupport.h"
#include "support_tree.h"
#include "util/FileUtilities.h"
#include "util/FolderListingCache.h"

namespace {

// Sets the folder's times an hour back, as a card's folders are when a scan reads them.
void settle(const QString& folder) {
  struct timespec times[2];
  clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= 3600;
  times[1] = times[0];
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(folder).constData(), times, 0), 0);
}

// The answer of one fresh listing, entry by entry in byte order.
std::optional<QString> listedAnswer(const QString& folder, const QString& pattern) {
  QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
  std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
  for (const QString& name : names)
    if (name.contains(pattern)) return folder + QLatin1Char('/') + name;
  return std::nullopt;
}

TEST(FolderListingCache, AnswersAsAFreshListingDoes) {
  testsupport::TempDir dir;
  const QStringList names{"0001AB00.MXF", "0001AB01.MXF", "0001AB02.MXF", "X0001AB03.MXF", "0001AC00.MXF", "0001AB.XML",
                          "ABC/", ".hidden0001", "Zé0001AB00"};
  // A card-sized folder as well: its searches go through an index of its own.
  QStringList many = names;
  for (int i = 0; i < 600; ++i) many << QStringLiteral("%1AB0%2.MXF").arg(i + 2, 4, 10, QLatin1Char('0')).arg(i % 4);
  const QString audio = dir.file(QStringLiteral("AUDIO"));
  const QString card = dir.file(QStringLiteral("CARD"));
  makeTree(audio, names);
  makeTree(card, many);
  settle(audio);
  settle(card);
  FolderListingCache::clear();
  for (const QString& folder : {audio, card}) {
    for (const char* pattern : {"0001AB", "0001AB00", "0001AB03", "0001AC", "0001AD", "", "AB0", "MXF", "é0", ".hidden",
                                "ABC", "0001AB00.MXF/", "/", "B00.MXF0", "0450AB0", "0601AB03.MXF", "F0"}) {
      const QString text = QString::fromUtf8(pattern);
      EXPECT_EQ(FileUtilities::findFileMatchingPattern(text, folder), listedAnswer(folder, text)) << pattern;
    }
  }
  EXPECT_EQ(FileUtilities::findFileMatchingPattern(QStringLiteral("0"), dir.file(QStringLiteral("missing"))),
            std::nullopt);
}

TEST(FolderListingCache, ASettledFolderIsListedOnceAndAChangedOneAgain) {
  testsupport::TempDir dir;
  const QString clip = dir.file(QStringLiteral("CLIP"));
  QStringList names;
  for (int i = 0; i < 200; ++i) names << QStringLiteral("%1AB.XML").arg(i, 4, 10, QLatin1Char('0'));
  makeTree(clip, names);
  settle(clip);
  FolderListingCache::clear();
  const qint64 before = FolderListingCache::listingsRead();
  for (int i = 0; i < 200; ++i) {
    const QString name = QStringLiteral("%1AB").arg(i, 4, 10, QLatin1Char('0'));
    ASSERT_EQ(FileUtilities::findFileMatchingPattern(name, clip), clip + QLatin1Char('/') + name + QLatin1String(".XML"));
  }
  EXPECT_EQ(FolderListingCache::listingsRead() - before, 1);

  // A new clip changes the folder's times: it is listed again and found.
  ASSERT_TRUE(testsupport::writeFile(clip + QStringLiteral("/9999AB.XML"), "x"));
  EXPECT_EQ(FileUtilities::findFileMatchingPattern(QStringLiteral("9999AB"), clip), clip + QStringLiteral("/9999AB.XML"));
  // A folder changed moments ago is not kept: coarse times could hide a second change.
  EXPECT_EQ(FileUtilities::findFileMatchingPattern(QStringLiteral("9999AB"), clip), clip + QStringLiteral("/9999AB.XML"));
  EXPECT_EQ(FolderListingCache::listingsRead() - before, 3);
  ASSERT_TRUE(QFile::remove(clip + QStringLiteral("/0000AB.XML")));
  EXPECT_EQ(FileUtilities::findFileMatchingPattern(QStringLiteral("0000AB"), clip), std::nullopt);
}

}  // namespace
