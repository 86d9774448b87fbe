/*
 * Runs the file and folder helpers against real trees in temporary folders and compares their
 * answers with fixed expectations. The tests cover free names and numbered copies, character
 * filters and shell escaping, orderings, look-ups, sizes and permissions. Each test builds its own
 * tree first, so none relies on another having run. Where a failure should also be reported, a
 * DiagnosticsCapture is set up before the failing call and searched afterwards.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include "base/CommandRunner.h"
#include "base/Diagnostics.h"
#include "support/TestSupport.h"
#include "util/DirectoryUtilities.h"
#include "util/FileUtilities.h"
#include "util/support_tree.h"

using testsupport::TempDir;

TEST(UniqueNames, EnsureFilePathDoesNotExist) {
  TempDir dir;
  makeTree(dir.path(), {QStringLiteral("a.tiff"), QStringLiteral("a-2.tiff"), QStringLiteral("x.tar.gz"),
                        QStringLiteral("CARD02.")});
  // A link with no target still occupies its name, though QFileInfo::exists() follows links and
  // would call it absent. The wanted name must therefore move on to "dangling-2.tiff".
  makeLink(dir.file(QStringLiteral("nowhere")), dir.file(QStringLiteral("dangling.tiff")));
  struct Case {
    const char* wanted;
    const char* expected;
  };
  // The number goes before the last extension and starts at 2, skipping taken names: "a.tiff" and
  // "a-2.tiff" exist, so "a-3.tiff" is next. A name without an extension ends in a dot, so
  // "CARD02" collides with the existing "CARD02." and becomes "CARD02-2.". A trailing slash is
  // dropped.
  const Case cases[] = {
      {"a.tiff", "a-3.tiff"},     {"b.tiff", "b.tiff"},       {"CARD01", "CARD01."},
      {"CARD02", "CARD02-2."},    {"x.tar.gz", "x.tar-2.gz"}, {"dangling.tiff", "dangling-2.tiff"},
      {"sub/", "sub."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileUtilities::ensureFilePathDoesNotExist(dir.file(QLatin1String(c.wanted))), dir.file(QLatin1String(c.expected)))
        << c.wanted;
  }
  EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("b.tiff"))));  // nothing is created
}

TEST(UniqueNames, FolderNamesCountFromTwoAndCreateParents) {
  TempDir dir;
  const QString wanted = dir.file(QStringLiteral("thumbs/run"));
  // This look-up only proposes a path and creates nothing, so the create call after it still gets
  // the same name. Once "run" and "run-2" exist, the look-up answers "run-3".
  EXPECT_EQ(DirectoryUtilities::directoryPathThatDoesNotYetExistsForPath(wanted), wanted);
  EXPECT_EQ(DirectoryUtilities::createUniqueDirectoryPathForPath(wanted), wanted);
  EXPECT_EQ(DirectoryUtilities::createUniqueDirectoryPathForPath(wanted), wanted + QStringLiteral("-2"));
  EXPECT_EQ(DirectoryUtilities::directoryPathThatDoesNotYetExistsForPath(wanted), wanted + QStringLiteral("-3"));
  EXPECT_TRUE(QFileInfo(wanted + QStringLiteral("-2")).isDir());

  testsupport::writeFile(dir.file(QStringLiteral("file")), "x");
  DiagnosticsCapture capture;
  // The parent is a regular file, so no folder can be made under it and the answer is empty.
  EXPECT_EQ(DirectoryUtilities::createUniqueDirectoryPathForPath(dir.file(QStringLiteral("file/inner"))), std::nullopt);
}

TEST(UniqueNames, CopyWithConsecutiveNumberingNeverOverwrites) {
  TempDir dir;
  makeTree(dir.path(), {QStringLiteral("src/clip.MOV"), QStringLiteral("src/README"), QStringLiteral("dest/")});
  const QString dest = dir.file(QStringLiteral("dest"));
  // The same source is copied three times, giving "clip.MOV", "clip(1).MOV" and "clip(2).MOV".
  // Numbers here start at 1 and stand in brackets, unlike the "-2" style of the unique names
  // above.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(FileUtilities::copyFileWithConsecutiveNumbering(dir.file(QStringLiteral("src/clip.MOV")), dest));
  EXPECT_TRUE(FileUtilities::copyFileWithConsecutiveNumbering(dir.file(QStringLiteral("src/README")), dest));
  EXPECT_TRUE(FileUtilities::copyFileWithConsecutiveNumbering(dir.file(QStringLiteral("src/README")), dest));
  // Sorted by character code: "R" comes before "c", and "(" before ".", which puts the numbered
  // clips ahead of "clip.MOV".
  EXPECT_EQ(QDir(dest).entryList(QDir::Files, QDir::Name),
            (QStringList{QStringLiteral("README"), QStringLiteral("README(1)"), QStringLiteral("clip(1).MOV"),
                         QStringLiteral("clip(2).MOV"), QStringLiteral("clip.MOV")}));
  // The source's content is its own relative path, so this shows that the last copy holds the
  // source's bytes.
  EXPECT_EQ(testsupport::readFile(dest + QStringLiteral("/clip(2).MOV")), QByteArray("src/clip.MOV"));
  EXPECT_FALSE(FileUtilities::copyFileWithConsecutiveNumbering(dir.file(QStringLiteral("src/missing")), dest));
  // A missing destination folder makes the copy fail; it is not created.
  EXPECT_FALSE(FileUtilities::copyFileWithConsecutiveNumbering(dir.file(QStringLiteral("src/clip.MOV")), dir.file(QStringLiteral("nofolder"))));
}

TEST(CharacterSets, RemovalAndValidity) {
  // Each removal set applied to all printable ASCII leaves exactly the rest.
  QString ascii;
  // Runs from the space to "~" and stops before DEL, which is not printable.
  for (char c = 0x20; c < 0x7F; ++c) ascii += QLatin1Char(c);
  auto without = [&](const char* removed) {
    QString rest;
    for (const QChar c : ascii) {
      if (!QByteArray(removed).contains(char(c.unicode()))) rest += c;
    }
    return rest;
  };
  // The two sets differ: folder names lose both slashes but keep spaces, while file names lose
  // spaces and keep both slashes.
  EXPECT_EQ(DirectoryUtilities::removeInvalidPathCharactersFromString(ascii), without(":'*?[]^{}~$&|<>\\/;()"));
  EXPECT_EQ(FileUtilities::removeInvalidFileCharacters(ascii), without(" '*?[]^{}:~$&|<>;()"));
  for (const QChar c : ascii) {
    // Narrower than the removal set for folders: "CARD/" and "CARD\" count as valid, although
    // removal would strip those characters.
    const bool invalid = QByteArray(":'*?[]^{}~$&|<>;()").contains(char(c.unicode()));
    EXPECT_EQ(DirectoryUtilities::isDirectoryNameValid(QStringLiteral("CARD") + c), !invalid) << char(c.unicode());
  }
}

TEST(CharacterSets, EscapingForTheShell) {
  EXPECT_EQ(FileUtilities::escapeCharachters(QStringLiteral("a b(1).mov")), QStringLiteral("a\\ b\\(1\\).mov"));
  EXPECT_EQ(DirectoryUtilities::escapeCharachters(QStringLiteral("CARD {1}~")), QStringLiteral("CARD\\ \\{1\\}\\~"));

  // Whatever the name, one pass through sh gives it back as one word, and a
  // second escaping survives a second shell.
  const QStringList names = {
      QStringLiteral("a b(1).mov"), QStringLiteral("it's \"q\".mov"), QStringLiteral("$HOME ${x} $(id).mov"),
      QStringLiteral("`id`.mov"),   QStringLiteral("x\\;id"),         QStringLiteral("line\nbreak\tand tab"),
      QStringLiteral("-n"),          QStringLiteral("~user {a,b} *?[!x] #c !h %p =e ^c"), QStringLiteral("a\\ b"),
      QStringLiteral("café 日本.mov"),
  };
  for (const QString& name : names) {
    for (auto escape : {&FileUtilities::escapeCharachters, &DirectoryUtilities::escapeCharachters}) {
      // The brackets reveal a name that falls apart. printf repeats its format for surplus
      // arguments, so an unescaped "a b" would print "[a][b]" instead of "[a b]".
      const QString once = QStringLiteral("printf '[%s]' ") + escape(name);
      CommandResult result = CommandRunner::run(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), once});
      EXPECT_EQ(QString::fromUtf8(result.standardOutput), QLatin1Char('[') + name + QLatin1Char(']')) << qPrintable(name);
      // The whole printf command is escaped, so the outer shell hands it to the inner one as a
      // single argument. The outer shell removes one layer and the inner shell the other.
      const QString twice = QStringLiteral("/bin/sh -c ") + escape(once);
      result = CommandRunner::run(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), twice});
      EXPECT_EQ(QString::fromUtf8(result.standardOutput), QLatin1Char('[') + name + QLatin1Char(']')) << qPrintable(name);
    }
  }
}

TEST(DigitFilter, KeepsDigitsAndOptionallyThePoint) {
  struct Case {
    const char* text;
    bool keepDecimal;
    const char* expected;
  };
  // With the flag set, every point stays, not just the first: "v1.2.3" gives "1.2.3". Other
  // separators such as ":" and ";" go either way.
  const Case cases[] = {
      {"01:00:00;12", false, "01000012"}, {"29.97fps", true, "29.97"}, {"29.97fps", false, "2997"},
      {"no digits", true, ""},            {"", false, ""},             {"v1.2.3", true, "1.2.3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileUtilities::removeNonNumericsFromString(QLatin1String(c.text), c.keepDecimal), QLatin1String(c.expected))
        << c.text;
  }
}

TEST(Orderings, AscendingNumericValueIsStable) {
  struct Case {
    QStringList input;
    QStringList expected;
  };
  // Names compare by the number their digits form: "clip10" has 10, while "clip2" and "clip2b"
  // both have 2 and keep their input order. Comparing as text would put "clip10" first. Names
  // without digits tie with each other and stay as given.
  const Case cases[] = {
      {{"/c/00012.MTS", "/c/00003.MTS", "/c/00010.MTS"}, {"/c/00003.MTS", "/c/00010.MTS", "/c/00012.MTS"}},
      {{"clip10.mov", "clip2.mov", "clip2b.mov"}, {"clip2.mov", "clip2b.mov", "clip10.mov"}},
      {{"b.mov", "a.mov", "c.mov"}, {"b.mov", "a.mov", "c.mov"}},
      // Keys 1002 and 124: the extension's digits count, the folder's do not.
      {{"/9/A001C002.MXF", "/1/00012.MP4"}, {"/1/00012.MP4", "/9/A001C002.MXF"}},
      // Past the 32-bit range the key saturates, so those two keep their order.
      {{"99999999999.MOV", "2147483647.MOV", "5.MOV"}, {"5.MOV", "99999999999.MOV", "2147483647.MOV"}},
      {{}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(FileUtilities::orderFilePathsByAscendingNumericValue(c.input), c.expected) << qPrintable(c.input.join(','));
}

TEST(Orderings, CreationDateUsesBirthTimeAndKeepsTies) {
  TempDir dir;
  const QStringList created = {dir.file(QStringLiteral("c.MOV")), dir.file(QStringLiteral("a.MOV")), dir.file(QStringLiteral("b.MOV"))};
  for (const QString& path : created) {
    testsupport::writeFile(path, "x");
    // File times advance in coarse steps, so files written back to back could share one birth
    // time. The pause keeps the three apart.
    QThread::msleep(20);
  }
  // Modification times in the reverse order: only the birth time is the creation date.
  struct statx status;
  // statx can succeed without supplying a birth time, so the mask has to be checked too. Where it
  // is lacking, the modification times are left alone and still rise in creation order.
  const bool birthTimes = statx(AT_FDCWD, QFile::encodeName(created[0]).constData(), 0, STATX_BTIME, &status) == 0 &&
                          (status.stx_mask & STATX_BTIME);
  if (birthTimes) {
    for (int i = 0; i < 3; ++i) {
      // The first file gets 1000000000 and each later one 1000 seconds less, so sorting by
      // modification time would give exactly the reverse of the expected order.
      const struct timeval times[2] = {{1000000000 - i * 1000, 0}, {1000000000 - i * 1000, 0}};
      utimes(QFile::encodeName(created[i]).constData(), times);
    }
  }
  // The middle file appears twice and both entries must survive. The names were created as c, a,
  // b, so sorting by name would fail as well.
  const QStringList input = {created[2], created[1], created[0], created[1]};
  EXPECT_EQ(FileUtilities::orderFilePathsByCreationDate(input), (QStringList{created[0], created[1], created[1], created[2]}));

  DiagnosticsCapture capture;
  const QStringList withMissing = {created[2], dir.file(QStringLiteral("gone.MOV")), created[0]};
  // One unreadable date leaves the whole list as it was. The two existing files are not swapped,
  // although the last is the older.
  EXPECT_EQ(FileUtilities::orderFilePathsByCreationDate(withMissing), withMissing);
  EXPECT_TRUE(capture.contains(QStringLiteral("gone.MOV")));
}

TEST(Lookups, FindFileMatchingPatternAndFolders) {
  TempDir dir;
  makeTree(dir.path(), {QStringLiteral("CLIP/0001AB.XML"), QStringLiteral("CLIP/0001AB.MXF"), QStringLiteral("CLIP/0002CD.XML")});
  const QString clip = dir.file(QStringLiteral("CLIP"));
  // Both "0001AB" files match. The first in byte order wins, and "M" sorts before "X", whatever
  // order the folder lists them in.
  EXPECT_EQ(FileUtilities::findFileMatchingPattern(QStringLiteral("0001AB"), clip), clip + QStringLiteral("/0001AB.MXF"));
  EXPECT_EQ(FileUtilities::findFileMatchingPattern(QStringLiteral("CD"), clip), clip + QStringLiteral("/0002CD.XML"));
  // Matching is case-sensitive.
  EXPECT_EQ(FileUtilities::findFileMatchingPattern(QStringLiteral("cd"), clip), std::nullopt);
  EXPECT_EQ(FileUtilities::findFileMatchingPattern(QStringLiteral("0001"), dir.file(QStringLiteral("missing"))), std::nullopt);

  EXPECT_EQ(FileUtilities::findDirectoryPathForFile(clip + QStringLiteral("/0001AB.MXF")), clip);
  // A folder is its own answer, while a path that does not exist gives none, even though its
  // parent does.
  EXPECT_EQ(FileUtilities::findDirectoryPathForFile(clip), clip);
  EXPECT_EQ(FileUtilities::findDirectoryPathForFile(clip + QStringLiteral("/none.MXF")), std::nullopt);
  EXPECT_EQ(FileUtilities::findDirectoryNameForFile(clip + QStringLiteral("/0001AB.MXF")), QStringLiteral("CLIP"));
  EXPECT_EQ(FileUtilities::findDirectoryNameForFile(clip + QStringLiteral("/none")), std::nullopt);
}

TEST(Lookups, SeveralPatternsOverOneListingAnswerAsOneAtATime) {
  TempDir dir;
  makeTree(dir.path(), {QStringLiteral("AUDIO/0001AB00.MXF"), QStringLiteral("AUDIO/0001AB01.MXF"),
                        QStringLiteral("AUDIO/0001AB03.MXF"), QStringLiteral("AUDIO/0002CD00.MXF")});
  const QString audio = dir.file(QStringLiteral("AUDIO"));
  const QStringList patterns = {QStringLiteral("0001AB00"), QStringLiteral("0001AB02"), QStringLiteral("0001AB03"),
                                QStringLiteral("00"), QStringLiteral("0001AB00")};
  const QList<std::optional<QString>> found = FileUtilities::findFilesMatchingPatterns(patterns, audio);
  // Must stop the test on a mismatch, because the loop below indexes the answers by pattern
  // position. Patterns that find nothing and repeated ones keep their own places.
  ASSERT_EQ(found.size(), patterns.size());
  for (qsizetype i = 0; i < patterns.size(); ++i)
    EXPECT_EQ(found[i], FileUtilities::findFileMatchingPattern(patterns[i], audio)) << qPrintable(patterns[i]);
  EXPECT_EQ(found[1], std::nullopt);
  // A missing folder gives an empty list, not one empty answer per pattern, so a caller has to
  // check the size before indexing.
  EXPECT_TRUE(FileUtilities::findFilesMatchingPatterns(patterns, dir.file(QStringLiteral("missing"))).isEmpty());
}

TEST(Lookups, LastBytesOfAFile) {
  TempDir dir;
  QByteArray bytes;
  // The bytes cycle through the alphabet, so a shifted window shows. The last 1000 of 1500 start
  // at offset 500, which is 6 past a multiple of 26, hence at "g" and not "a".
  for (int i = 0; i < 1500; ++i) bytes.append(char('a' + i % 26));
  testsupport::writeFile(dir.file(QStringLiteral("999")), bytes.left(999));
  testsupport::writeFile(dir.file(QStringLiteral("1000")), bytes.left(1000));
  testsupport::writeFile(dir.file(QStringLiteral("1500")), bytes);
  // A file shorter than the request gives none rather than the bytes it has; exactly 1000 bytes is
  // enough.
  EXPECT_EQ(FileUtilities::lastBytesinFile(dir.file(QStringLiteral("999")), 1000), std::nullopt);
  EXPECT_EQ(FileUtilities::lastBytesinFile(dir.file(QStringLiteral("1000")), 1000), bytes.left(1000));
  EXPECT_EQ(FileUtilities::lastBytesinFile(dir.file(QStringLiteral("1500")), 1000), bytes.right(1000));
  // Asking for zero bytes succeeds with an empty array, which is distinct from the empty optional
  // of a failure.
  EXPECT_EQ(FileUtilities::lastBytesinFile(dir.file(QStringLiteral("1500")), 0), QByteArray());
  EXPECT_EQ(FileUtilities::lastBytesinFile(dir.file(QStringLiteral("missing")), 10), std::nullopt);
  EXPECT_EQ(FileUtilities::lastBytesinFile(dir.path(), 10), std::nullopt);
  // The largest count would turn into -1 as a signed 64-bit number; it must be refused like any
  // other count above the file's size.
  EXPECT_EQ(FileUtilities::lastBytesinFile(dir.file(QStringLiteral("1500")), UINT64_MAX), std::nullopt);
}

TEST(Lookups, EntryPreceedingIdentifier) {
  const QStringList list = {QStringLiteral("Duration"), QStringLiteral("00:01"), QStringLiteral("Codec"), QStringLiteral("h264")};
  // The flag asks for a whole-entry match. "h26" is only part of "h264", so it is found with the
  // flag off and not with it on.
  EXPECT_EQ(FileUtilities::findArrayEntryPreceedingIdentifier(list, QStringLiteral("h264"), true), QStringLiteral("Codec"));
  EXPECT_EQ(FileUtilities::findArrayEntryPreceedingIdentifier(list, QStringLiteral("h26"), true), std::nullopt);
  EXPECT_EQ(FileUtilities::findArrayEntryPreceedingIdentifier(list, QStringLiteral("h26"), false), QStringLiteral("Codec"));
  // The match is the first entry, so nothing precedes it.
  EXPECT_EQ(FileUtilities::findArrayEntryPreceedingIdentifier(list, QStringLiteral("Duration"), true), std::nullopt);
  EXPECT_EQ(FileUtilities::findArrayEntryPreceedingIdentifier({}, QStringLiteral("x"), false), std::nullopt);
}

TEST(Lookups, ResolvePathFollowsLinkChains) {
  TempDir dir;
  makeTree(dir.path(), {QStringLiteral("clip.MOV")});
  // This target is relative and must be resolved against the link's folder, not the working
  // directory. The second link points to the first by full path, so "two" takes two steps to reach
  // the clip.
  makeLink(QStringLiteral("clip.MOV"), dir.file(QStringLiteral("one")));
  makeLink(dir.file(QStringLiteral("one")), dir.file(QStringLiteral("two")));
  makeLink(QStringLiteral("loopb"), dir.file(QStringLiteral("loopa")));
  makeLink(QStringLiteral("loopa"), dir.file(QStringLiteral("loopb")));
  EXPECT_EQ(FileUtilities::resolvePath(dir.file(QStringLiteral("two"))), dir.file(QStringLiteral("clip.MOV")));
  EXPECT_EQ(FileUtilities::resolvePath(dir.file(QStringLiteral("clip.MOV"))), dir.file(QStringLiteral("clip.MOV")));
  DiagnosticsCapture capture;
  // The two links point at each other and never reach a file. The path comes back unchanged, and
  // the call must still end.
  EXPECT_EQ(FileUtilities::resolvePath(dir.file(QStringLiteral("loopa"))), dir.file(QStringLiteral("loopa")));
}

TEST(Sizes, DescriptionsAndComparisons) {
  TempDir dir;
  struct Case {
    qint64 size;
    const char* expected;
  };
  // Units are decimal and the unit is chosen before rounding: 999999999 bytes is below 1000000000,
  // so it stays in MB and its 999.999999 rounds to "1000.00 MB".
  const Case cases[] = {{999999999, "1000.00 MB"}, {1000000000, "1.00 GB"}, {1234567, "1.23 MB"}, {0, "0.00 MB"}};
  for (const Case& c : cases) {
    const QString path = dir.file(QString::number(c.size));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(c.size));  // sparse
    file.close();
    EXPECT_EQ(FileUtilities::sizeDescriptionForFile(path), QLatin1String(c.expected));
    EXPECT_EQ(FileUtilities::sizeOfFileAtPath(path), uint64_t(c.size));
    EXPECT_EQ(FileUtilities::findSizeOfFile(path), c.size);
  }
  // A missing file reads as zero bytes here, the same as an empty one, so these calls cannot be
  // used to test for existence.
  EXPECT_EQ(FileUtilities::sizeDescriptionForFile(dir.file(QStringLiteral("missing"))), QStringLiteral("0.00 MB"));
  EXPECT_EQ(FileUtilities::findSizeOfFile(dir.file(QStringLiteral("missing"))), 0);
  EXPECT_DOUBLE_EQ(FileUtilities::convertByteSizeToMegaBytes(-2500000), -2.5);
  EXPECT_DOUBLE_EQ(FileUtilities::rawSizeToMegaBytes(2500000), 2.5);

  testsupport::writeFile(dir.file(QStringLiteral("-a one")), "same bytes");
  testsupport::writeFile(dir.file(QStringLiteral("b")), "same bytes");
  // Ten bytes like the other two, with only the last one different: the size comparison says equal
  // and the content comparison does not.
  testsupport::writeFile(dir.file(QStringLiteral("c")), "same bytez");
  EXPECT_TRUE(FileUtilities::compareFileSize(dir.file(QStringLiteral("-a one")), dir.file(QStringLiteral("c"))));
  EXPECT_FALSE(FileUtilities::compareFileSize(dir.file(QStringLiteral("b")), dir.file(QStringLiteral("missing"))));
  EXPECT_TRUE(FileUtilities::compareFileContents(dir.file(QStringLiteral("-a one")), dir.file(QStringLiteral("b"))));
  EXPECT_FALSE(FileUtilities::compareFileContents(dir.file(QStringLiteral("-a one")), dir.file(QStringLiteral("c"))));
  DiagnosticsCapture capture;
  EXPECT_FALSE(FileUtilities::compareFileContents(dir.file(QStringLiteral("b")), dir.file(QStringLiteral("missing"))));
  // A missing file answers false just as differing contents do; the "cmp: " message records that
  // the comparison itself had trouble.
  EXPECT_TRUE(capture.contains(QStringLiteral("cmp: ")));
}

TEST(Items, HiddenMarksSpaceAndPermissions) {
  TempDir dir;
  makeTree(dir.path(), {QStringLiteral(".dot"), QStringLiteral("plain.MOV"), QStringLiteral("marked.MOV")});
  // A ".hidden" list names entries of its own folder, one per line. It hides "marked.MOV", which
  // has no leading dot, and leaves "plain.MOV" visible.
  testsupport::writeFile(dir.file(QStringLiteral(".hidden")), "other\nmarked.MOV\n");
  EXPECT_TRUE(DirectoryUtilities::filePathIsHidden(dir.file(QStringLiteral(".dot"))));
  EXPECT_TRUE(DirectoryUtilities::filePathIsHidden(dir.file(QStringLiteral("marked.MOV"))));
  EXPECT_TRUE(DirectoryUtilities::filePathIsHidden(QStringLiteral("./relative")));
  EXPECT_FALSE(DirectoryUtilities::filePathIsHidden(dir.file(QStringLiteral("plain.MOV"))));
  // The folder does not exist, so there is neither a leading dot nor a list to hide the entry.
  EXPECT_FALSE(DirectoryUtilities::filePathIsHidden(dir.file(QStringLiteral("missing/x"))));

  const std::optional<uint64_t> space = DirectoryUtilities::spaceRemainingAtDirectory(dir.path());
  ASSERT_TRUE(space.has_value());
  EXPECT_GT(*space, 0u);
  // Only a folder gets an answer; an existing regular file gives none.
  EXPECT_EQ(DirectoryUtilities::spaceRemainingAtDirectory(dir.file(QStringLiteral("plain.MOV"))), std::nullopt);
  EXPECT_EQ(DirectoryUtilities::spaceRemainingAtDirectory(dir.file(QStringLiteral("missing"))), std::nullopt);

  ASSERT_EQ(chmod(QFile::encodeName(dir.file(QStringLiteral("plain.MOV"))).constData(), 0640), 0);
  // Only the permission bits are returned. The raw mode of a regular file would also carry its
  // type, as in 0100640.
  EXPECT_EQ(DirectoryUtilities::directoryPermissionsForPath(dir.file(QStringLiteral("plain.MOV"))), 0640u);
  EXPECT_EQ(DirectoryUtilities::directoryPermissionsForPath(dir.file(QStringLiteral("missing"))), std::nullopt);
  EXPECT_TRUE(DirectoryUtilities::doesPathHaveWritePermissions(dir.path()));
  EXPECT_FALSE(DirectoryUtilities::doesPathHaveWritePermissions(dir.file(QStringLiteral("missing"))));
}
