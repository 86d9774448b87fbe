#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "base/Diagnostics.h"
#include "base/ReplacementFile.h"
#include "support/TestSupport.h"

using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

mode_t modeOf(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

QStringList entries(const QString& folder) {
  return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

TEST(ReplacementFile, ReplacesTheTargetAndKeepsItsMode) {
  TempDir dir;
  const QString target = dir.file(QStringLiteral("CLIP.XML"));
  ASSERT_TRUE(writeFile(target, "old"));
  ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
  ASSERT_TRUE(ReplacementFile::writeAtomically(target, "new"));
  EXPECT_EQ(readFile(target), QByteArray("new"));
  EXPECT_EQ(modeOf(target), mode_t(0640));
  EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("CLIP.XML")});
}

TEST(ReplacementFile, TheTemporaryNameIsHiddenBesideAndNamedForTheTarget) {
  TempDir dir;
  struct Case {
    const char* target;
    const char* prefix;
    const char* suffix;
  };
  const Case cases[] = {
      {"killed.mov", ".killed.mov.fenlo-", ".mov"},
      {"poster 10%d.png", ".poster 10_d.png.fenlo-", ".png"},  // no "%" for image writers
      {"README", ".README.fenlo-", ""},
  };
  for (const Case& c : cases) {
    ReplacementFile file(dir.file(QString::fromUtf8(c.target)));
    ASSERT_TRUE(file.isReserved()) << c.target;
    const QFileInfo info(file.path());
    EXPECT_EQ(info.absolutePath(), QFileInfo(dir.path()).absoluteFilePath()) << c.target;
    EXPECT_TRUE(info.fileName().startsWith(QString::fromUtf8(c.prefix))) << qPrintable(info.fileName());
    EXPECT_TRUE(info.fileName().endsWith(QString::fromUtf8(c.suffix))) << qPrintable(info.fileName());
    EXPECT_FALSE(info.fileName().contains(QLatin1Char('%')));
    // What a killed writer leaves is told from finished files by its name.
    EXPECT_TRUE(ReplacementFile::isReservedName(info.fileName())) << qPrintable(info.fileName());
    EXPECT_FALSE(ReplacementFile::isReservedName(QString::fromUtf8(c.target))) << c.target;
  }
  EXPECT_FALSE(ReplacementFile::isReservedName(QStringLiteral(".fenlo-images")));
  EXPECT_FALSE(ReplacementFile::isReservedName(QStringLiteral("clip.fenlo-abcdef.mov")));
  // Nothing is left once the objects are gone uncommitted.
  EXPECT_TRUE(entries(dir.path()).isEmpty());
}

TEST(ReplacementFile, AShortNameFitsBesideAnyNameAndSharedFilesTakeTheFolderPermissions) {
  TempDir dir;
  const mode_t mask = ::umask(022);
  ::umask(mask);
  struct Case {
    QString target;
    bool shortName, folderPermissions;
    const char* suffix;
    mode_t mode;
  } const cases[] = {
      {QString(250, QLatin1Char('L')) + QStringLiteral(".MXF"), true, false, ".MXF", 0600},  // 254 bytes
      {QStringLiteral("a.") + QString(250, QLatin1Char('x')), true, false, "", 0600},         // no room for the extension
      {QStringLiteral("0001_CARD.mhl"), true, true, ".mhl", mode_t(0666 & ~mask)},
      {QStringLiteral("ascmhl_chain.xml"), false, true, ".xml", mode_t(0666 & ~mask)},
  };
  for (const Case& c : cases) {
    ReplacementFile file(dir.file(c.target), ReplacementFile::Style{c.shortName, c.folderPermissions});
    ASSERT_TRUE(file.isReserved()) << qPrintable(c.target) << ": " << qPrintable(file.failure());
    const QString name = QFileInfo(file.path()).fileName();
    if (c.shortName) {
      EXPECT_TRUE(name.startsWith(QLatin1String(".~.fenlo-"))) << qPrintable(name);
    }
    EXPECT_TRUE(name.endsWith(QLatin1String(c.suffix))) << qPrintable(name);
    EXPECT_TRUE(ReplacementFile::isReservedName(name)) << qPrintable(name);
    EXPECT_EQ(modeOf(file.path()), c.mode) << qPrintable(name);
    ASSERT_TRUE(writeFile(file.path(), "new"));
    ASSERT_TRUE(file.commit(false));
    EXPECT_EQ(readFile(dir.file(c.target)), QByteArray("new"));
    EXPECT_EQ(modeOf(dir.file(c.target)), c.mode);
  }
  EXPECT_EQ(entries(dir.path()).size(), 4);
  // A folder that cannot take the file says why.
  ReplacementFile missing(dir.file(QStringLiteral("no/such/folder/x")), ReplacementFile::Style{true, true});
  EXPECT_FALSE(missing.isReserved());
  EXPECT_EQ(missing.failureCode(), ENOENT);
  EXPECT_EQ(missing.failure(), QString::fromLocal8Bit(strerror(ENOENT)));
}

TEST(ReplacementFile, FailuresLeaveTheTargetAsItWas) {
  TempDir dir;
  const QString target = dir.file(QStringLiteral("kept.txt"));
  ASSERT_TRUE(writeFile(target, "kept"));
  {
    // Without replace, an existing target wins and the commit says so.
    ReplacementFile file(target);
    ASSERT_TRUE(writeFile(file.path(), "other"));
    QString reason;
    EXPECT_FALSE(file.commit(false, &reason));
    EXPECT_FALSE(reason.isEmpty());
  }
  EXPECT_EQ(readFile(target), QByteArray("kept"));

  // A name with no room left for the temporary name cannot be reserved.
  const QString longName = dir.file(QString(246, QLatin1Char('L')) + QStringLiteral(".txt"));
  ASSERT_TRUE(writeFile(longName, "long"));
  DiagnosticsCapture log;
  QString reason;
  EXPECT_FALSE(ReplacementFile::writeAtomically(longName, "new", &reason));
  EXPECT_FALSE(reason.isEmpty());
  EXPECT_EQ(readFile(longName), QByteArray("long"));
  EXPECT_EQ(entries(dir.path()).size(), 2);
}

}  // namespace
