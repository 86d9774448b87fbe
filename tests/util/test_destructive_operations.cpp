/*
 * Pins what the deleting operations remove and what they must leave alone, above all the targets
 * of symbolic links. Where links matter, a test builds two temporary trees, links from the one
 * operated on into the other, runs the operation and checks both sides. Removed entries must be
 * gone even as links, and the other tree must be whole. The last test covers the immutable flag,
 * which keeps a file from being deleted until it is cleared.
 */
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "base/Diagnostics.h"
#include "support/TestSupport.h"
#include "util/DirectoryUtilities.h"
#include "util/FileUtilities.h"
#include "util/support_tree.h"

using testsupport::TempDir;

namespace {

// A folder outside the one operated on, which must come through untouched.
struct Outside {
  TempDir dir;
  Outside() { makeTree(dir.path(), {QStringLiteral("keep/inner.MOV"), QStringLiteral("keep.MOV")}); }
  // Following a link to keep would cost the inner file or the folder itself, following one to
  // keep.MOV the file at the top, so all three are checked.
  void expectIntact() const {
    EXPECT_TRUE(QFileInfo(dir.file(QStringLiteral("keep/inner.MOV"))).isFile());
    EXPECT_TRUE(QFileInfo(dir.file(QStringLiteral("keep.MOV"))).isFile());
    EXPECT_TRUE(QFileInfo(dir.file(QStringLiteral("keep"))).isDir());
  }
};

// exists() follows links and says no for a dangling one. Without the second question, a link left
// behind after its target was lost would pass as removed.
bool lexists(const QString& path) { return QFileInfo(path).exists() || QFileInfo(path).isSymLink(); }

}  // namespace

TEST(DestructiveOperations, ClearDirectoryContentsKeepsFoldersAndLinkTargets) {
  Outside outside;
  TempDir dir;
  makeTree(dir.path(), {QStringLiteral("CONTENTS/VIDEO/0001.MXF"), QStringLiteral(".hidden/x"), QStringLiteral("top.MOV"),
                        QStringLiteral("EMPTY/")});
  // One link leads to a folder and sits a level down, the other leads to a file and sits at the
  // top. Both links must go while their targets stay.
  makeLink(outside.dir.file(QStringLiteral("keep")), dir.file(QStringLiteral("CONTENTS/linkdir")));
  makeLink(outside.dir.file(QStringLiteral("keep.MOV")), dir.file(QStringLiteral("linkfile.MOV")));

  EXPECT_TRUE(DirectoryUtilities::clearDirectoryContents(dir.path()));
  outside.expectIntact();
  // Folders survive at both depths, the hidden and the empty one included.
  for (const char* folder : {"CONTENTS", "CONTENTS/VIDEO", ".hidden", "EMPTY"}) {
    EXPECT_TRUE(QFileInfo(dir.file(QLatin1String(folder))).isDir()) << folder;
  }
  for (const char* gone : {"CONTENTS/VIDEO/0001.MXF", ".hidden/x", "top.MOV", "CONTENTS/linkdir", "linkfile.MOV"}) {
    EXPECT_FALSE(lexists(dir.file(QLatin1String(gone)))) << gone;
  }
}

TEST(DestructiveOperations, ClearDirectoryContentsOfAMissingFolderAnswersNo) {
  TempDir dir;
  DiagnosticsCapture capture;
  // A missing folder does not count as one that is already empty.
  EXPECT_FALSE(DirectoryUtilities::clearDirectoryContents(dir.file(QStringLiteral("missing"))));
}

TEST(DestructiveOperations, RemoveContentsDeletesTheTreeButNotWhatLinksPointAt) {
  Outside outside;
  TempDir dir;
  makeTree(dir.path(), {QStringLiteral("card/A/B/C/1.MOV"), QStringLiteral("card/.x")});
  makeLink(outside.dir.file(QStringLiteral("keep")), dir.file(QStringLiteral("card/A/out")));
  makeLink(outside.dir.file(QStringLiteral("keep.MOV")), dir.file(QStringLiteral("card/out.MOV")));
  // The target is resolved from card/A, so the link leads back to card, and a removal that
  // followed it would go round in circles.
  makeLink(QStringLiteral(".."), dir.file(QStringLiteral("card/A/loop")));

  EXPECT_TRUE(DirectoryUtilities::removeContentsAtPath(dir.file(QStringLiteral("card"))));
  // Unlike clearDirectoryContents, this operation takes the named folder along with its contents.
  EXPECT_FALSE(lexists(dir.file(QStringLiteral("card"))));
  outside.expectIntact();
}

TEST(DestructiveOperations, RemoveContentsOfALinkRemovesOnlyTheLink) {
  Outside outside;
  TempDir dir;
  makeLink(outside.dir.file(QStringLiteral("keep")), dir.file(QStringLiteral("link")));
  // Here the path handed in is itself a link to a folder; a recursive delete through it would
  // empty keep.
  EXPECT_TRUE(DirectoryUtilities::removeContentsAtPath(dir.file(QStringLiteral("link"))));
  EXPECT_FALSE(lexists(dir.file(QStringLiteral("link"))));
  outside.expectIntact();
  // Given with a trailing slash the path still names the link.
  makeLink(outside.dir.file(QStringLiteral("keep")), dir.file(QStringLiteral("link2")));
  // The system resolves "link2/" to the folder behind the link, so the slash must not decide what
  // gets deleted.
  EXPECT_TRUE(DirectoryUtilities::removeContentsAtPath(dir.file(QStringLiteral("link2/"))));
  outside.expectIntact();

  DiagnosticsCapture capture;
  EXPECT_FALSE(DirectoryUtilities::removeContentsAtPath(dir.file(QStringLiteral("missing"))));
  EXPECT_TRUE(capture.contains(QStringLiteral("cannot remove")));
}

TEST(DestructiveOperations, RemoveDirectoriesSparesContentsFoldersFilesAndLinks) {
  Outside outside;
  TempDir dir;
  // CONTENTS is matched anywhere in a folder's name, which is why OLDCONTENTS1 is spared too.
  makeTree(dir.path(), {QStringLiteral("CLIPS/A/1.MOV"), QStringLiteral("CONTENTS/VIDEO/1.MXF"),
                        QStringLiteral("OLDCONTENTS1/x"), QStringLiteral("note.txt"), QStringLiteral(".Spotlight/x")});
  makeLink(outside.dir.file(QStringLiteral("keep")), dir.file(QStringLiteral("CLIPS/out")));
  makeLink(outside.dir.file(QStringLiteral("keep")), dir.file(QStringLiteral("linkdir")));

  // Folders directly below the path go with their whole trees, hidden ones as well. The link
  // inside CLIPS disappears with it, but its target must not.
  EXPECT_TRUE(DirectoryUtilities::removeDirectoriesAtPath(dir.path()));
  EXPECT_FALSE(lexists(dir.file(QStringLiteral("CLIPS"))));
  EXPECT_FALSE(lexists(dir.file(QStringLiteral(".Spotlight"))));
  EXPECT_TRUE(QFileInfo(dir.file(QStringLiteral("CONTENTS/VIDEO/1.MXF"))).isFile());
  EXPECT_TRUE(QFileInfo(dir.file(QStringLiteral("OLDCONTENTS1/x"))).isFile());
  EXPECT_TRUE(QFileInfo(dir.file(QStringLiteral("note.txt"))).isFile());
  // isDir() would follow the link and describe its target, so the link itself is asked for.
  EXPECT_TRUE(QFileInfo(dir.file(QStringLiteral("linkdir"))).isSymLink());
  outside.expectIntact();
}

TEST(DestructiveOperations, UnlockClearsTheImmutableFlag) {
  FENLO_REQUIRE_TOOL(QStringLiteral("chattr"));
  TempDir dir;
  makeTree(dir.path(), {QStringLiteral("card/-clip one.MOV")});
  const QString file = dir.file(QStringLiteral("card/-clip one.MOV"));
  // Setting the flag takes a special privilege and a file system that supports it, so a refusal
  // skips the test instead of failing it.
  const CommandResult lock = CommandRunner::run(QStringLiteral("chattr"), {QStringLiteral("+i"), QStringLiteral("--"), file});
  if (!lock.succeeded()) GTEST_SKIP() << "this file system or user cannot set the immutable flag";
  // Shows that the lock holds; otherwise the successful removal after unlocking would prove
  // nothing.
  EXPECT_FALSE(QFile::remove(file));
  // The call names the folder, yet the flag to clear sits on the file inside it.
  EXPECT_TRUE(DirectoryUtilities::unlockDirectory(dir.file(QStringLiteral("card"))));
  EXPECT_TRUE(QFile::remove(file));

  DiagnosticsCapture capture;
  EXPECT_FALSE(FileUtilities::unlockFile(dir.file(QStringLiteral("missing"))));
  EXPECT_TRUE(capture.contains(QStringLiteral("Message: 1")));
  EXPECT_FALSE(DirectoryUtilities::unlockDirectory(dir.file(QStringLiteral("missing"))));
}
