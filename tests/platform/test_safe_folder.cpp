// The folder handle: entries are looked at and removed relative to the open
// folder, never through links, and the private per-run folder.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/SafeFolder.h"
#include "support/TestSupport.h"

namespace {

bool makeLink(const QString& target, const QString& link) {
  return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0;
}

}  // namespace

TEST(SafeFolder, OnlyPlainFilesDirectlyInsideHaveAnIdentity) {
  testsupport::TempDir dir;
  ASSERT_TRUE(testsupport::writeFile(dir.file("plain"), "abc"));
  ASSERT_TRUE(QDir().mkpath(dir.file("folder")));
  ASSERT_TRUE(testsupport::writeFile(dir.file("folder/inner"), "x"));
  ASSERT_TRUE(makeLink(dir.file("plain"), dir.file("link")));
  SafeFolder folder(dir.path());
  ASSERT_TRUE(folder.isOpen());
  QStringList names = folder.entryNames();
  names.sort();
  EXPECT_EQ(names, (QStringList{"folder", "link", "plain"}));
  EXPECT_FALSE(folder.regularFileIdentity("plain").isEmpty());
  EXPECT_EQ(folder.regularFileIdentity("plain"), SafeFolder::identityOfRegularFile(dir.file("plain")));
  for (const char* name : {"link", "folder", "folder/inner", "missing", ""})
    EXPECT_TRUE(folder.regularFileIdentity(name).isEmpty()) << name;
  EXPECT_TRUE(SafeFolder::identityOfRegularFile(dir.file("link")).isEmpty());
  EXPECT_EQ(folder.head("plain", 8), "abc");
  EXPECT_TRUE(folder.head("link", 8).isEmpty()) << "a link is never read through";
  EXPECT_FALSE(SafeFolder(dir.file("missing")).isOpen());
}

TEST(SafeFolder, RemovalsStayInTheFolderThatWasOpened) {
  testsupport::TempDir dir;
  const QString thumbs = dir.file("thumbs");
  ASSERT_TRUE(QDir().mkpath(thumbs));
  ASSERT_TRUE(QDir().mkpath(dir.file("victim")));
  ASSERT_TRUE(testsupport::writeFile(thumbs + "/a.png", "ours"));
  ASSERT_TRUE(testsupport::writeFile(dir.file("victim/a.png"), "theirs"));
  SafeFolder folder(thumbs);
  ASSERT_TRUE(folder.isOpen());
  // The folder is swapped for a link to another one after it was opened.
  ASSERT_TRUE(QDir().rename(thumbs, dir.file("moved")));
  ASSERT_TRUE(makeLink(dir.file("victim"), thumbs));
  EXPECT_TRUE(folder.removeFile("a.png"));
  EXPECT_FALSE(QFileInfo::exists(dir.file("moved/a.png")));
  EXPECT_TRUE(QFileInfo::exists(dir.file("victim/a.png")));
}

TEST(SafeFolder, NewFileModeIsWhatTheUmaskLeaves) {
  const mode_t previous = ::umask(027);
  EXPECT_EQ(SafeFolder::newFileMode(), 0640);
  ::umask(previous);
  EXPECT_EQ(SafeFolder::newFileMode(), int(0666 & ~previous));
}

TEST(SafeFolder, PrivateFolderIsMadeOrTightenedAndNeverALink) {
  testsupport::TempDir dir;
  const QString made = SafeFolder::makePrivateFolder(dir.file("root"), "run");
  EXPECT_EQ(made, dir.file("root/run"));
  EXPECT_EQ(QFileInfo(made).permissions() & 0x0077, 0);
  ::chmod(QFile::encodeName(made).constData(), 0755);
  EXPECT_EQ(SafeFolder::makePrivateFolder(dir.file("root"), "run"), made);
  struct stat info {};
  ::stat(QFile::encodeName(made).constData(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_TRUE(QDir().mkpath(dir.file("elsewhere")));
  ASSERT_TRUE(makeLink(dir.file("elsewhere"), dir.file("root/linked")));
  const QString fresh = SafeFolder::makePrivateFolder(dir.file("root"), "linked");
  EXPECT_TRUE(fresh.startsWith(dir.file("root/linked-"))) << qPrintable(fresh);
  EXPECT_TRUE(QFileInfo(fresh).isDir());
  EXPECT_FALSE(QFileInfo(fresh).isSymLink());
}
