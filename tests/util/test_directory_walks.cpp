/*
 * Pins how folder trees are listed, counted, sized and probed for camera folders: which entries
 * count as hidden, in what order they come, how links are treated, and what happens when a folder
 * is missing, unreadable or disappears. The tests build small trees, call DirectoryUtilities or,
 * in one case, TreeWalker directly, and compare relative paths and totals. Since makeTree fills
 * each file with its own entry name, expected byte totals follow from the lists of names. The
 * probe tests at the end match folders by sub-path and files by extension.
 */
#include <unistd.h>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "base/Diagnostics.h"
#include "support/TestSupport.h"
#include "util/DirectoryUtilities.h"
#include "util/TreeWalker.h"
#include "util/support_tree.h"

using testsupport::TempDir;

namespace {

// A card with the cases of the hidden-entry rule: a hidden first-level
// folder, an AppleDouble file, and a hidden folder one level down.
const QStringList kCard = {
    QStringLiteral(".Trashes/501/a.MOV"), QStringLiteral("._a.MOV"),   QStringLiteral("A001/.cache/b.MOV"),
    QStringLiteral("A001/c.MOV"),         QStringLiteral("DCIM/100CANON/CLIP.MOV"), QStringLiteral("EMPTY/"),
};

// Adds up file sizes from the names alone: A001/c.MOV holds 10 bytes. The paths must be spelled as
// they were given to makeTree, since an absolute path has another length. UTF-8 bytes are counted
// because that is how the name was written to the file.
uint64_t sizeOf(const QStringList& relative) {
  uint64_t total = 0;
  for (const QString& path : relative) total += uint64_t(path.toUtf8().size());
  return total;
}

}  // namespace

TEST(DirectoryWalk, EmptyAndMissingFoldersGiveNothingAndZeroTotals) {
  TempDir dir;
  DiagnosticsCapture capture;
  for (const QString& folder : {dir.path(), dir.file(QStringLiteral("missing")), dir.file(QStringLiteral("file"))}) {
    // The third path is a regular file passed as a folder. It is written only on its own turn, so
    // the first pass still sees an empty folder.
    if (folder.endsWith(QLatin1String("file"))) testsupport::writeFile(folder, "x");
    // Starting at 99 shows that the call sets both totals itself, even when it finds nothing.
    uint64_t files = 99;
    uint64_t bytes = 99;
    EXPECT_TRUE(DirectoryUtilities::sourceFilesAtDirectory(folder, true, files, bytes).isEmpty()) << qPrintable(folder);
    EXPECT_EQ(files, 0u);
    EXPECT_EQ(bytes, 0u);
    EXPECT_TRUE(DirectoryUtilities::sourceFilesAtDirectory(folder, false).isEmpty());
    EXPECT_EQ(DirectoryUtilities::numberOfFilesAtDirectory(folder), 0u);
  }
  EXPECT_TRUE(capture.contains(QStringLiteral("cannot read folder ") + dir.file(QStringLiteral("missing"))));
}

TEST(DirectoryWalk, HiddenEntryRuleAndWalkOrder) {
  TempDir dir;
  makeTree(dir.path(), kCard);
  uint64_t files = 0;
  uint64_t bytes = 0;
  const QStringList found = DirectoryUtilities::sourceFilesAtDirectory(dir.path(), files, bytes);
  // .Trashes/501/a.MOV and ._a.MOV are hidden; A001/.cache/b.MOV is not.
  const QStringList expected = {QStringLiteral("A001/.cache/b.MOV"), QStringLiteral("A001/c.MOV"),
                                QStringLiteral("DCIM/100CANON/CLIP.MOV")};
  // relativeTo keeps the order, so this pins the walk order as well: within A001, .cache comes
  // before c.MOV because the dot has the lower character value.
  EXPECT_EQ(relativeTo(dir.path(), found), expected);
  EXPECT_EQ(files, 3u);
  EXPECT_EQ(bytes, sizeOf(expected));
  EXPECT_EQ(DirectoryUtilities::sourceFilesAtDirectory(dir.path()), found);
  // In this form the flag asks for the whole tree, and false would list one level only. In the
  // form that also takes totals, true adds folders to the list, as the next test shows.
  EXPECT_EQ(DirectoryUtilities::sourceFilesAtDirectory(dir.path(), true), found);
  EXPECT_EQ(DirectoryUtilities::numberOfBytesAtDirectory(dir.path()), sizeOf(expected));
}

TEST(DirectoryWalk, CountDirectoriesListsFoldersButCountsFilesOnly) {
  TempDir dir;
  makeTree(dir.path(), kCard);
  uint64_t files = 0;
  uint64_t bytes = 0;
  // A001/.cache is missing from the expected list although the file inside it is there: below the
  // first level a hidden folder is entered but not listed itself.
  const QStringList found = DirectoryUtilities::sourceFilesAtDirectory(dir.path(), true, files, bytes);
  const QStringList expected = {QStringLiteral("A001"),          QStringLiteral("A001/.cache/b.MOV"),
                                QStringLiteral("A001/c.MOV"),    QStringLiteral("DCIM"),
                                QStringLiteral("DCIM/100CANON"), QStringLiteral("DCIM/100CANON/CLIP.MOV"),
                                QStringLiteral("EMPTY")};
  EXPECT_EQ(relativeTo(dir.path(), found), expected);
  // Seven paths are listed but only three are files; the four folders add to neither total.
  EXPECT_EQ(files, 3u);
  // The three names have 17, 10 and 22 bytes, 49 in all.
  EXPECT_EQ(bytes, sizeOf({QStringLiteral("A001/.cache/b.MOV"), QStringLiteral("A001/c.MOV"),
                           QStringLiteral("DCIM/100CANON/CLIP.MOV")}));
  // These are the four folders of the list above, again without A001/.cache.
  EXPECT_EQ(relativeTo(dir.path(), DirectoryUtilities::subDirectoriesAtDirectory(dir.path())),
            (QStringList{QStringLiteral("A001"), QStringLiteral("DCIM"), QStringLiteral("DCIM/100CANON"),
                         QStringLiteral("EMPTY")}));
}

TEST(DirectoryWalk, TrailingSlashGivesDoubleSlashesUnchanged) {
  TempDir dir;
  makeTree(dir.path(), {QStringLiteral("DCIM/100CANON/CLIP.MOV")});
  const QString card = dir.path() + QLatin1Char('/');
  // Paths are joined as text with a further slash and are not tidied. A caller that strips or
  // compares prefixes has to expect the double slash.
  EXPECT_EQ(DirectoryUtilities::sourceFilesAtDirectory(card),
            QStringList{dir.path() + QStringLiteral("//DCIM/100CANON/CLIP.MOV")});
  // Only a folder lies directly below the card, so the listing of one level is empty.
  EXPECT_EQ(DirectoryUtilities::sourceFilesAtDirectory(card, false), QStringList{});
  EXPECT_EQ(DirectoryUtilities::subDirectoriesAtDirectory(card).first(), dir.path() + QStringLiteral("//DCIM"));
}

TEST(DirectoryWalk, LinksAreNeverFollowedIntoFoldersAndLoopsEnd) {
  TempDir outside;
  makeTree(outside.path(), {QStringLiteral("secret/x.MOV"), QStringLiteral("target.MOV")});
  TempDir dir;
  makeTree(dir.path(), {QStringLiteral("A001/c.MOV")});
  makeLink(QStringLiteral(".."), dir.file(QStringLiteral("A001/up")));             // loop to the card root
  makeLink(QStringLiteral("."), dir.file(QStringLiteral("self")));                 // loop to itself
  makeLink(outside.file(QStringLiteral("secret")), dir.file(QStringLiteral("out")));  // folder outside
  makeLink(outside.file(QStringLiteral("target.MOV")), dir.file(QStringLiteral("clip.MOV")));
  makeLink(dir.file(QStringLiteral("gone")), dir.file(QStringLiteral("dangling.MOV")));

  uint64_t files = 0;
  uint64_t bytes = 0;
  const QStringList found = DirectoryUtilities::sourceFilesAtDirectory(dir.path(), true, files, bytes);
  // Links to folders count as folders and are listed, never entered; the
  // link to a file is a file with its target's size; the dangling one is nothing.
  EXPECT_EQ(relativeTo(dir.path(), found),
            (QStringList{QStringLiteral("A001"), QStringLiteral("A001/c.MOV"), QStringLiteral("A001/up"),
                         QStringLiteral("clip.MOV"), QStringLiteral("out"), QStringLiteral("self")}));
  // The two are A001/c.MOV and clip.MOV; the three listed links to folders add nothing.
  EXPECT_EQ(files, 2u);
  // target.MOV stands here for clip.MOV, because the size counted is that of the file behind the
  // link: 10 + 10 = 20 bytes.
  EXPECT_EQ(bytes, sizeOf({QStringLiteral("A001/c.MOV"), QStringLiteral("target.MOV")}));
  EXPECT_EQ(relativeTo(dir.path(), DirectoryUtilities::sourceFilesAtDirectory(dir.path())),
            (QStringList{QStringLiteral("A001/c.MOV"), QStringLiteral("clip.MOV")}));
  // A link to a file counts here as well, unlike in the folder size checked next.
  EXPECT_EQ(DirectoryUtilities::numberOfFilesAtDirectory(dir.path()), 2u);
  // Regular files only, links not counted.
  EXPECT_EQ(DirectoryUtilities::fastFolderSizeAtFSRef(dir.path()), sizeOf({QStringLiteral("A001/c.MOV")}));
}

TEST(DirectoryWalk, OneLevelListsVisibleFilesOnly) {
  TempDir dir;
  makeTree(dir.path(), {QStringLiteral("b.MOV"), QStringLiteral("a.MOV"), QStringLiteral(".hidden.MOV"),
                        QStringLiteral("SUB/c.MOV")});
  // A relative target is resolved from the link's own folder, so this means the a.MOV next to it.
  makeLink(QStringLiteral("a.MOV"), dir.file(QStringLiteral("link.MOV")));
  makeLink(QStringLiteral("SUB"), dir.file(QStringLiteral("linkdir")));
  // The names come back sorted, although b.MOV was created first. The link to a file stays in the
  // list, while the link to a folder is left out like the folder.
  EXPECT_EQ(relativeTo(dir.path(), DirectoryUtilities::sourceFilesAtDirectory(dir.path(), false)),
            (QStringList{QStringLiteral("a.MOV"), QStringLiteral("b.MOV"), QStringLiteral("link.MOV")}));
}

TEST(DirectoryWalk, HiddenFilesCountForTheFileCountAndFolderSize) {
  TempDir dir;
  makeTree(dir.path(), kCard);
  // The hidden-entry rule does not apply to this count: kCard has six entries, and only EMPTY/ is
  // not a file.
  EXPECT_EQ(DirectoryUtilities::numberOfFilesAtDirectory(dir.path()), 5u);
  uint64_t all = 0;
  for (const QString& entry : kCard) {
    // Folders add nothing to the expected sum, as makeTree writes no bytes for them.
    if (!entry.endsWith(QLatin1Char('/'))) all += uint64_t(entry.toUtf8().size());
  }
  EXPECT_EQ(DirectoryUtilities::fastFolderSizeAtFSRef(dir.path()), all);
  // A missing folder gives 0 like an empty one, so the number alone does not tell them apart.
  EXPECT_EQ(DirectoryUtilities::fastFolderSizeAtFSRef(dir.file(QStringLiteral("missing"))), 0u);
}

TEST(DirectoryWalk, FolderThatVanishesMidWalkIsLoggedAndSkipped) {
  TempDir dir;
  makeTree(dir.path(), {QStringLiteral("a/1.MOV"), QStringLiteral("b/2.MOV"), QStringLiteral("c/3.MOV")});
  DiagnosticsCapture capture;
  QStringList seen;
  // The walker is called directly because the visitor has to change the tree in the middle of the
  // walk. Its return value tells whether the whole tree could be read.
  const bool complete = TreeWalker::walk(dir.path(), [&](const TreeWalker::Entry& entry) {
    seen.append(TreeWalker::decode(entry.relativePath));
    // Pull folder b away after it was listed, as an unplugged card would.
    if (seen.last() == QLatin1String("a/1.MOV")) QDir(dir.file(QStringLiteral("b"))).removeRecursively();
    return TreeWalker::Action::Continue;
  });
  EXPECT_FALSE(complete);
  // b is still reported, since its name was read from the parent before the folder was removed.
  // Only its contents are missing, and the walk goes on to c.
  EXPECT_EQ(seen, (QStringList{QStringLiteral("a"), QStringLiteral("a/1.MOV"), QStringLiteral("b"),
                               QStringLiteral("c"), QStringLiteral("c/3.MOV")}));
  EXPECT_TRUE(capture.contains(QStringLiteral("cannot read folder ") + dir.file(QStringLiteral("b"))));
}

TEST(DirectoryWalk, UnreadableFolderGivesPartialResult) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  TempDir dir;
  makeTree(dir.path(), {QStringLiteral("a/1.MOV"), QStringLiteral("locked/2.MOV")});
  // Without read permission the names inside the folder cannot be listed, though its own name
  // still shows in the parent.
  QFile::setPermissions(dir.file(QStringLiteral("locked")), QFileDevice::WriteOwner);
  DiagnosticsCapture capture;
  // The returned list gives no hint that it is partial; only the log line checked below does.
  EXPECT_EQ(relativeTo(dir.path(), DirectoryUtilities::sourceFilesAtDirectory(dir.path())),
            QStringList{QStringLiteral("a/1.MOV")});
  EXPECT_TRUE(capture.contains(QStringLiteral("cannot read folder")));
  // Deleting locked/2.MOV takes write and search permission on its folder, so the rights are
  // restored before the temporary tree is cleared away.
  QFile::setPermissions(dir.file(QStringLiteral("locked")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST(DirectoryProbe, SubPathAndExtensionCases) {
  struct Case {
    const char* name;
    QStringList tree;
    // Compared as text and not by whole path parts: "GOPRO" fits the end of 100GOPRO, while a
    // leading slash ties the match to the start of a name.
    QString subPath;
    // True asks for a folder whose path ends in subPath; false accepts it anywhere in the path.
    bool suffix;
    QString extension;  // null: none
    bool expected;
  };
  // With a null extension a matching folder is enough, even an empty one; with an extension the
  // folder must also hold a file of that kind.
  const QString none;
  // Several rows differ from a neighbour in one point, so the name printed on failure leads to the
  // rule concerned: 100GOPRO ends in GOPRO, but 100GOPRO2 merely contains it.
  const Case cases[] = {
      {"xdcam folder, extension case-blind", {QStringLiteral("CONTENTS/VIDEO/0001AB.mxf")}, QStringLiteral("/CONTENTS/VIDEO"), true, QStringLiteral(".MXF"), true},
      {"sub-path is case-sensitive", {QStringLiteral("Contents/Video/0001AB.MXF")}, QStringLiteral("/CONTENTS/VIDEO"), true, QStringLiteral(".MXF"), false},
      {"no file of the kind", {QStringLiteral("CONTENTS/VIDEO/0001AB.XML")}, QStringLiteral("/CONTENTS/VIDEO"), true, QStringLiteral(".MXF"), false},
      {"suffix without extension", {QStringLiteral("DCIM/100GOPRO/")}, QStringLiteral("GOPRO"), true, none, true},
      {"suffix must end the path", {QStringLiteral("DCIM/100GOPRO2/")}, QStringLiteral("GOPRO"), true, none, false},
      {"containment", {QStringLiteral("DCIM/100CANON/MVI_0001.MOV")}, QStringLiteral("/DCIM/"), false, QStringLiteral(".MOV"), true},
      {"avchd stream", {QStringLiteral("PRIVATE/AVCHD/BDMV/STREAM/00000.MTS")}, QStringLiteral("/AVCHD/BDMV/STREAM"), true, QStringLiteral(".MTS"), true},
      {"empty stream folder", {QStringLiteral("PRIVATE/AVCHD/BDMV/STREAM/")}, QStringLiteral("/AVCHD/BDMV/STREAM"), true, QStringLiteral(".MTS"), false},
      {"hidden first level is skipped", {QStringLiteral(".Trashes/CONTENTS/VIDEO/0001AB.MXF")}, QStringLiteral("/CONTENTS/VIDEO"), true, QStringLiteral(".MXF"), false},
      {"hidden deeper is probed", {QStringLiteral("A/.CONTENTS/VIDEO/0001AB.MXF")}, QStringLiteral("/VIDEO"), true, QStringLiteral(".MXF"), true},
      {"red", {QStringLiteral("A001.RDM/A001_C001.RDC/A001_C001_001.R3D")}, QStringLiteral(".RDC"), true, QStringLiteral(".R3D"), true},
      {"empty card", {}, QStringLiteral("GOPRO"), true, none, false},
  };
  for (const Case& c : cases) {
    // A fresh folder for each row keeps files of an earlier row from producing a match.
    TempDir dir;
    makeTree(dir.path(), c.tree);
    EXPECT_EQ(DirectoryUtilities::directoryPathHasFilesContainingSubPath(dir.path(), c.subPath, c.suffix, c.extension), c.expected)
        << c.name;
  }
}

TEST(DirectoryProbe, DoesNotLeaveTheCardThroughALink) {
  TempDir outside;
  makeTree(outside.path(), {QStringLiteral("Clip/0001.MXF")});
  TempDir dir;
  // The link carries the wanted name and an .MXF file lies behind it, so a probe that followed it
  // would answer yes.
  makeLink(outside.file(QStringLiteral("Clip")), dir.file(QStringLiteral("Clip")));
  // Here the link is the parent: the real Clip folder can be reached as /XDCAM/Clip only by
  // entering the link.
  makeLink(outside.path(), dir.file(QStringLiteral("XDCAM")));
  EXPECT_FALSE(DirectoryUtilities::directoryPathHasFilesContainingSubPath(dir.path(), QStringLiteral("/Clip/"), false,
                                                                          QStringLiteral(".MXF")));
  EXPECT_FALSE(DirectoryUtilities::directoryPathHasFilesContainingSubPath(dir.path(), QStringLiteral("/XDCAM/Clip"), true,
                                                                          QStringLiteral(".MXF")));
  // A missing folder answers no, just like one without a match.
  EXPECT_FALSE(DirectoryUtilities::directoryPathHasFilesContainingSubPath(dir.file(QStringLiteral("missing")),
                                                                          QStringLiteral("GOPRO"), true));
}
