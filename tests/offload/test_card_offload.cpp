// Verified card copies: every file read back from each destination, an ASC
// MHL history that other tools can read, resuming after a kill, and faults
// that are reported instead of hidden.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <map>
#include <string>
#include <QRegularExpression>
#include <QCryptographicHash>

#include <libxml/tree.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "formats/XmlUtilities.h"
#include "base/ReplacementFile.h"
#include "offload/C4Id.h"
#include "offload/CardOffload.h"
#include "offload/support_offload_cards.h"
#include "support/TestSupport.h"

// POSIX leaves this declaration to the program. The resume test hands these variables on to the
// tool it spawns.
extern char** environ;

namespace {

using testsupport::TempDir;
using namespace offloadcards;

// Base 58 of a SHA-512 digest the slow way: schoolbook division of the
// base-256 digits, independent of the 32-bit word division under test.
QString referenceC4(const QByteArray& bytes) {
  QByteArray digits = QCryptographicHash::hash(bytes, QCryptographicHash::Sha512);
  const char* alphabet = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
  QString text;
  auto isZero = [&] { return std::all_of(digits.begin(), digits.end(), [](char c) { return c == 0; }); };
  // Each pass divides the whole number by 58 in place, and the remainder is the next digit from
  // the right, hence the prepend. For the bytes 01 00 (256) the first pass leaves 00 04 with
  // remainder 24, written R; the second leaves zero with remainder 4, written 5. The text is 5R,
  // and 4 * 58 + 24 = 256.
  while (!isZero()) {
    int remainder = 0;
    for (char& digit : digits) {
      // The remainder is at most 57, so the value is at most 57 * 256 + 255 = 14847 and its
      // quotient by 58 at most 255, which fits the byte again. The uint8_t cast keeps bytes from
      // 0x80 up from counting as negative where char is signed.
      const int value = remainder * 256 + uint8_t(digit);
      digit = char(value / 58);
      remainder = value % 58;
    }
    text.prepend(QLatin1Char(alphabet[remainder]));
  }
  // 1 is the digit zero, so padding on the left keeps the value. 58^87 is below 2^512 and 58^88
  // above it, so 88 digits hold any digest; with the prefix that makes the 90 characters the test
  // expects.
  return QStringLiteral("c4") + text.rightJustified(88, QLatin1Char('1'));
}

QString xxhsum(const QString& path) {
  // xxhsum prints the hash, then the file name, so the text up to the first space is the hash. -H1
  // selects the 64-bit XXH64, the same hash the manifests store as xxh64.
  const CommandResult run = testsupport::runTool(QStringLiteral("xxhsum"), {QStringLiteral("-H1"), path});
  return QString::fromUtf8(run.standardOutput).section(QLatin1Char(' '), 0, 0).trimmed();
}

}  // namespace

TEST(C4Id, MatchesAnIndependentBase58OfSha512) {
  for (const QByteArray& input : {QByteArray(), QByteArray("abc"), QByteArray(1 << 20, '\0'), QByteArray(1000, '\xff'),
                                  QByteArray("<hashlist version=\"2.0\"/>\n")}) {
    const QString id = C4Id::ofBytes(input);
    EXPECT_EQ(id.size(), 90);
    EXPECT_EQ(id, referenceC4(input)) << input.size() << " bytes";
  }
  // The smallest and largest numbers pin the padding and the top digit.
  EXPECT_EQ(C4Id::fromDigest(QByteArray(64, '\0')), QStringLiteral("c4") + QString(88, QLatin1Char('1')));
  // 2^512 - 1 divided by 58^87 gives 5, written 6, and the next digit is 6, written 7. No digest
  // can give a higher start than this.
  EXPECT_TRUE(C4Id::fromDigest(QByteArray(64, '\xff')).startsWith(QLatin1String("c467")));
}

TEST(CardOffload, CopiesEveryFileToEachDestinationWithAReadableHistory) {
  FENLO_REQUIRE_TOOL(QStringLiteral("xxhsum"));
  TempDir dir;
  const QString card = makeCard(dir);
  const auto before = contents(card);
  // Taken after makeCard, whose own writes to the card's root move this time. From here on, adding
  // or removing an entry in the root would show, even if the entry was gone again by the end.
  const QDateTime sourceTime = QFileInfo(card).lastModified();
  QDir().mkpath(dir.file(QStringLiteral("d1")));
  QDir().mkpath(dir.file(QStringLiteral("d2")));

  CardOffload::Options options{card, {dir.file(QStringLiteral("d1")), dir.file(QStringLiteral("d2"))}, {}};
  // validate returns an empty optional for usable options, so false means nothing was objected to.
  ASSERT_FALSE(CardOffload::validate(options));
  const CardOffload::Result result = CardOffload(options).run();
  // Each problem becomes a failure with its own path and message, which tells more than the flag
  // below.
  for (const auto& problem : result.problems) ADD_FAILURE() << qPrintable(problem.path + ": " + problem.message);
  EXPECT_TRUE(result.safeToFormat);
  EXPECT_EQ(result.filesInSource, qsizetype(before.size()));
  // Links are counted apart from files: contents skips them, so the file count above does not
  // include these three.
  EXPECT_EQ(result.linksInSource, 3);

  EXPECT_EQ(contents(card), before) << "the card was changed";
  // contents leaves ascmhl out, so the comparison above could not notice a history written onto
  // the card itself.
  EXPECT_FALSE(QFileInfo::exists(card + QStringLiteral("/ascmhl")));
  EXPECT_EQ(QFileInfo(card).lastModified(), sourceTime);
  for (const char* destination : {"d1", "d2"}) {
    const QString copy = dir.file(QString::fromLatin1(destination)) + QStringLiteral("/P2CARD");
    EXPECT_EQ(contents(copy), before) << destination;
    // contents lists files only, so a lost empty folder would pass the comparison above.
    EXPECT_TRUE(QFileInfo(copy + QStringLiteral("/CONTENTS/EMPTY")).isDir());
    // Each link is made again with its own text, never followed.
    for (const auto& [name, target] : kCardLinks) {
      const QString path = QLatin1Char('/') + QLatin1String(name);
      // ownLinkText gives an empty text for anything that is no link, so this check is needed
      // beside the comparison of the two texts. isSymLink looks at the link itself and so also
      // holds for GONE, whose target does not exist.
      EXPECT_TRUE(QFileInfo(copy + path).isSymLink()) << name;
      EXPECT_EQ(ownLinkText(copy + path), ownLinkText(card + path)) << name;
    }
    // The second character picks the result: "d1" gives '1' - '1' = 0 and "d2" gives 1, the order
    // in which the options list them.
    EXPECT_EQ(result.destinations[destination[1] - '1'].linksVerified, 3);

    const QStringList names = manifests(copy);
    // Must be an ASSERT, since names[0] is used below. A first run leaves exactly one manifest.
    ASSERT_EQ(names.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^0001_P2CARD_\\d{4}-\\d\\d-\\d\\d_\\d{6}Z\\.mhl$"))
                    .match(names[0]).hasMatch()) << qPrintable(names[0]);
    const QString manifestPath = copy + QStringLiteral("/ascmhl/") + names[0];
    const auto manifest = XmlDocument::fromFile(manifestPath);
    ASSERT_TRUE(manifest);
    const XmlNode root = manifest->root();
    EXPECT_EQ(root.name(), QStringLiteral("hashlist"));
    EXPECT_EQ(root.attribute(QStringLiteral("version")), QStringLiteral("2.0"));
    // The namespace is read from the libxml2 node because the element name alone does not show it.
    // With no namespace the null pointer becomes an empty string and the comparison fails without
    // a crash.
    EXPECT_EQ(QString::fromUtf8(reinterpret_cast<const char*>(root.raw()->ns ? root.raw()->ns->href : nullptr)),
              QStringLiteral("urn:ASC:MHL:v2.0"));
    const XmlNode creator = child(root, "creatorinfo");
    EXPECT_TRUE(QDateTime::fromString(child(creator, "creationdate").stringValue(), Qt::ISODate).isValid());
    EXPECT_FALSE(child(creator, "hostname").stringValue().isEmpty());
    EXPECT_TRUE(child(creator, "tool").attribute(QStringLiteral("version")).has_value());
    const XmlNode process = child(root, "processinfo");
    EXPECT_EQ(child(process, "process").stringValue(), QStringLiteral("transfer"));
    QStringList patterns;
    for (const XmlNode& pattern : child(process, "ignore").children()) patterns << pattern.stringValue();
    EXPECT_TRUE(patterns.contains(QStringLiteral("ascmhl")) && patterns.contains(QStringLiteral("ascmhl/")));

    QStringList listed;
    for (const XmlNode& hash : child(root, "hashes").children()) {
      const XmlNode path = child(hash, "path");
      const XmlNode xxh = child(hash, "xxh64");
      const QString relative = path.stringValue();
      listed << relative;
      // Size, time and hash are compared with the card, not with the copy beside the manifest, so
      // a wrong copy cannot confirm its own record.
      const QFileInfo source(card + QLatin1Char('/') + relative);
      EXPECT_EQ(path.attribute(QStringLiteral("size")), QString::number(source.size())) << qPrintable(relative);
      // The comparison is in whole seconds: a file time of 12:00:00.750 has to match 12:00:00, so
      // the fraction is dropped from the source's time first.
      EXPECT_EQ(QDateTime::fromString(*path.attribute(QStringLiteral("lastmodificationdate")), Qt::ISODate),
                QDateTime::fromSecsSinceEpoch(source.lastModified().toSecsSinceEpoch()));
      EXPECT_EQ(xxh.attribute(QStringLiteral("action")), QStringLiteral("original"));
      EXPECT_TRUE(QDateTime::fromString(*xxh.attribute(QStringLiteral("hashdate")), Qt::ISODate).isValid());
      EXPECT_EQ(xxh.stringValue(), xxhsum(source.filePath())) << qPrintable(relative);
    }
    // The order of entries in the manifest is not under test. Sorting brings the list into the
    // order in which the map already yields its keys, and joining both makes a difference readable
    // in the failure text.
    std::sort(listed.begin(), listed.end());
    QStringList expected;
    for (const auto& [path, hash] : before) expected << QString::fromStdString(path);
    EXPECT_EQ(listed.join(QLatin1Char(' ')).toStdString(), expected.join(QLatin1Char(' ')).toStdString());

    const auto chain = XmlDocument::fromFile(copy + QStringLiteral("/ascmhl/ascmhl_chain.xml"));
    ASSERT_TRUE(chain);
    EXPECT_EQ(chain->root().name(), QStringLiteral("ascmhldirectory"));
    const XmlNode link = child(chain->root(), "hashlist");
    EXPECT_EQ(link.attribute(QStringLiteral("sequencenr")), QStringLiteral("1"));
    EXPECT_EQ(child(link, "path").stringValue(), names[0]);
    // The chain holds the C4 ID of the manifest's exact bytes, so a manifest changed by even one
    // byte after the chain was written would fail here. It is checked with the slow reference, not
    // with C4Id.
    EXPECT_EQ(child(link, "c4").stringValue(), referenceC4(testsupport::readFile(manifestPath)));
  }
}

TEST(CardOffload, ResumesAfterAKillWithNothingPartialUnderAFinalName) {
  TempDir dir;
  const QString card = makeCard(dir);
  const auto before = contents(card);
  const QString destination = dir.file(QStringLiteral("d1"));
  QDir().mkpath(destination);

  // The tool stops itself after five finished files; the test then kills it.
  const QByteArray tool = QFile::encodeName(offloadTool());
  const QByteArray source = QFile::encodeName(card), target = QFile::encodeName(destination);
  char* argv[] = {const_cast<char*>(tool.constData()), const_cast<char*>(source.constData()),
                  const_cast<char*>(target.constData()), nullptr};
  // The variable goes ahead of the inherited ones, so a lookup that takes the first match finds
  // this value even if the outer environment sets it too.
  QByteArrayList environment{"FENLO_OFFLOAD_STOP_AFTER_FILES=5"};
  for (char** each = environ; *each; ++each) environment << QByteArray(*each);
  std::vector<char*> envp;
  // The loop takes references because envp only borrows the buffers: environment owns them and
  // must stay unchanged until posix_spawn has returned.
  for (QByteArray& each : environment) envp.push_back(each.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(::posix_spawn(&pid, tool.constData(), nullptr, nullptr, argv, envp.data()), 0);
  int status = 0;
  // WUNTRACED makes waitpid return when the child stops. Without it the call would wait for an
  // exit that a stopped process never reaches. SIGKILL also ends a stopped process, and the second
  // waitpid below collects it.
  ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
  ASSERT_TRUE(WIFSTOPPED(status)) << "the run ended before it could be stopped";
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);

  const QString copy = destination + QStringLiteral("/P2CARD");
  const auto partial = contents(copy);
  qsizetype finals = 0;
  for (const auto& [path, hash] : partial) {
    if (ReplacementFile::isReservedName(QFileInfo(QString::fromStdString(path)).fileName())) continue;  // a temporary
    ++finals;
    // at throws for a path the card does not have, so an invented file name fails the test as well
    // as a wrong hash does.
    EXPECT_EQ(hash, before.at(path)) << "partial file under a final name: " << path;
  }
  EXPECT_GE(finals, 5);
  // Fewer files than the card holds proves that the kill came in the middle; otherwise the resumed
  // run would have nothing left to show.
  EXPECT_LT(finals, qsizetype(before.size()));
  // No manifest may exist for a copy that never finished. That is also why the resumed run below
  // ends with one manifest and not two.
  EXPECT_TRUE(manifests(copy).isEmpty());

  // This run happens inside the test process, which never sets the stop variable for itself; only
  // the child's environment had it.
  const CardOffload::Result resumed = CardOffload({card, {destination}, {}}).run();
  EXPECT_TRUE(resumed.safeToFormat);
  EXPECT_EQ(contents(copy), before) << "left-over temporaries or missing files";
  ASSERT_EQ(manifests(copy).size(), 1);

  // A third run finds everything verified and copies nothing.
  const CardOffload::Result again = CardOffload({card, {destination}, {}}).run();
  EXPECT_TRUE(again.safeToFormat);
  EXPECT_EQ(again.bytesCopied, 0);
}

TEST(CardOffload, VerifyOnlyFindsAFlippedBitAndRecordsEachCheck) {
  TempDir dir;
  const QString card = makeCard(dir);
  const QString d1 = dir.file(QStringLiteral("d1")), d2 = dir.file(QStringLiteral("d2"));
  QDir().mkpath(d1);
  QDir().mkpath(d2);
  ASSERT_TRUE(CardOffload({card, {d1, d2}, {}}).run().safeToFormat);

  const QString damaged = d2 + QStringLiteral("/P2CARD/LASTCLIP.TXT");
  QByteArray bytes = testsupport::readFile(damaged);
  ASSERT_FALSE(bytes.isEmpty());
  // One flipped bit, for example 0x41 to 0x40, leaves the size as it was, so only reading the
  // content can reveal the damage.
  bytes[0] = char(bytes[0] ^ 0x01);
  QFile file(damaged);
  // ReadWrite does not truncate, so writing one byte at the start leaves the rest of the file in
  // place. WriteOnly would cut the file down to that byte.
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  file.write(bytes.left(1));
  file.close();

  CardOffload::Options options{card, {d1, d2}, {}};
  options.verifyOnly = true;
  const CardOffload::Result result = CardOffload(options).run();
  EXPECT_FALSE(result.safeToFormat);
  ASSERT_EQ(result.problems.size(), 1);
  EXPECT_EQ(result.problems[0].path, QStringLiteral("LASTCLIP.TXT"));
  // The message has to carry both hashes, the one read from the damaged copy and the one of the
  // card's file.
  EXPECT_TRUE(result.problems[0].message.contains(xxhsum(damaged))) << qPrintable(result.problems[0].message);
  EXPECT_TRUE(result.problems[0].message.contains(xxhsum(card + QStringLiteral("/LASTCLIP.TXT"))));

  for (const QString& destination : {d1, d2}) {
    const QStringList names = manifests(destination + QStringLiteral("/P2CARD"));
    // The check adds a second manifest to both copies, the intact one included, and leaves the
    // first in place.
    ASSERT_EQ(names.size(), 2);
    EXPECT_TRUE(names[1].startsWith(QLatin1String("0002_")));
    const auto manifest = XmlDocument::fromFile(destination + QStringLiteral("/P2CARD/ascmhl/") + names[1]);
    ASSERT_TRUE(manifest);
    QStringList actions;
    for (const XmlNode& hash : child(manifest->root(), "hashes").children())
      actions << *child(hash, "xxh64").attribute(QStringLiteral("action"));
    // Only d2 holds the damaged file: one entry there is "failed" and the remaining ones are
    // "verified", while d1 has no failed entry. The two counts add up to the whole list, so no
    // other action may appear.
    EXPECT_EQ(actions.count(QStringLiteral("failed")), destination == d2 ? 1 : 0);
    EXPECT_EQ(actions.count(QStringLiteral("verified")), actions.size() - (destination == d2 ? 1 : 0));
  }
}

TEST(CardOffload, NeverOverwritesADestinationFileWithOtherContent) {
  TempDir dir;
  const QString card = makeCard(dir);
  const QString d1 = dir.file(QStringLiteral("d1"));
  QDir().mkpath(d1 + QStringLiteral("/P2CARD"));
  // Takes the name of a card file before the run, with other content, so the copy meets a conflict
  // in the destination.
  testsupport::writeFile(d1 + QStringLiteral("/P2CARD/LASTCLIP.TXT"), "someone else's file");
  const CardOffload::Result result = CardOffload({card, {d1}, {}}).run();
  EXPECT_FALSE(result.safeToFormat);
  ASSERT_EQ(result.problems.size(), 1);
  EXPECT_TRUE(result.problems[0].message.contains(QLatin1String("not overwritten")));
  EXPECT_EQ(testsupport::readFile(d1 + QStringLiteral("/P2CARD/LASTCLIP.TXT")), QByteArray("someone else's file"));
  // The conflict costs just this one file: the others are still copied and verified, hence the
  // count less one.
  EXPECT_EQ(result.destinations[0].filesVerified, result.filesInSource - 1);
}

TEST(CardOffload, ALinkAlreadyInADestinationIsKeptAndALinkChangedLaterIsFound) {
  TempDir dir;
  const QString card = makeCard(dir);
  const QString d1 = dir.file(QStringLiteral("d1")), d2 = dir.file(QStringLiteral("d2"));
  QDir().mkpath(d1 + QStringLiteral("/P2CARD/CONTENTS"));
  QDir().mkpath(d2);
  const QString theirs = d1 + QStringLiteral("/P2CARD/CONTENTS/LAST.TXT");
  // The link points to nothing, so a test for existence that follows links would report the name
  // as free. The conflict is found only by looking at the link itself.
  ASSERT_EQ(::symlink("elsewhere", QFile::encodeName(theirs).constData()), 0);
  const CardOffload::Result result = CardOffload({card, {d1, d2}, {}}).run();
  EXPECT_FALSE(result.safeToFormat);
  ASSERT_EQ(result.problems.size(), 1);
  EXPECT_EQ(result.problems[0].path, QStringLiteral("CONTENTS/LAST.TXT"));
  EXPECT_TRUE(result.problems[0].message.contains(QLatin1String("not overwritten"))) << qPrintable(result.problems[0].message);
  EXPECT_EQ(ownLinkText(theirs), QByteArray("elsewhere"));
  // One of the three links is in conflict here, so 3 - 1 = 2 are verified, while the second
  // destination gets all three.
  EXPECT_EQ(result.destinations[0].linksVerified, 2);
  EXPECT_EQ(result.destinations[1].linksVerified, 3);

  const QString changed = d2 + QStringLiteral("/P2CARD/CONTENTS/GONE");
  // remove deletes the link and not a target. It has to go first, because symlink fails when the
  // name is taken.
  ASSERT_TRUE(QFile::remove(changed));
  ASSERT_EQ(::symlink("ANOTHER_CLIP", QFile::encodeName(changed).constData()), 0);
  // Only d2 is checked this time. d1 still holds the foreign link and would add a second problem
  // to the one expected below.
  CardOffload::Options options{card, {d2}, {}};
  options.verifyOnly = true;
  const CardOffload::Result verified = CardOffload(options).run();
  EXPECT_FALSE(verified.safeToFormat);
  ASSERT_EQ(verified.problems.size(), 1);
  EXPECT_EQ(verified.problems[0].path, QStringLiteral("CONTENTS/GONE"));
  // A changed link does not lower the file count, so filesVerified can be complete while the copy
  // is not safe to format.
  EXPECT_EQ(verified.destinations[0].filesVerified, verified.filesInSource);
}

TEST(CardOffload, ANameThatCannotBeCopiedMakesTheCardUnsafe) {
  TempDir dir;
  const QString card = makeCard(dir);
  // Bytes that are no UTF-8 text: the copy cannot name this file.
  const QByteArray name = QFile::encodeName(card + QStringLiteral("/CONTENTS/")) + QByteArray("\xff\xfe.MXF");
  // Opened with the raw bytes through the system call, because a QString cannot carry this name
  // unchanged to QFile. O_EXCL makes sure that the file is new.
  const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "clip", 4), 4);
  ::close(fd);
  const QString d1 = dir.file(QStringLiteral("d1"));
  QDir().mkpath(d1);
  const CardOffload::Result result = CardOffload({card, {d1}, {}}).run();
  EXPECT_FALSE(result.safeToFormat);
  ASSERT_EQ(result.problems.size(), 1);
  // The problem names the folder, since the file's own name cannot be written as text.
  EXPECT_EQ(result.problems[0].path, QStringLiteral("CONTENTS"));
  EXPECT_TRUE(result.problems[0].message.contains(QLatin1String("1 name that cannot be copied")))
      << qPrintable(result.problems[0].message);
  // The file that cannot be named is missing from filesInSource too, so both counts agree. Only
  // the problem and safeToFormat tell that something stayed behind on the card.
  EXPECT_EQ(result.destinations[0].filesVerified, result.filesInSource);
}

TEST(CardOffload, AFileThatChangesWhileCopiedIsReportedAndNotFinished) {
  TempDir dir;
  const QString card = makeCard(dir);
  const QString d1 = dir.file(QStringLiteral("d1"));
  QDir().mkpath(d1);
  // A named object, unlike in the other tests, because the hook has to be set before run is
  // called.
  CardOffload offload({card, {d1}, {}});
  // Appends to the file once its source has been read, so the bytes already taken no longer match
  // what is on the card. The ASSERT inside leaves only the lambda, not the test.
  offload.afterSourceRead = [&](const QString& relative) {
    if (relative != QLatin1String("LASTCLIP.TXT")) return;
    QFile file(card + QLatin1Char('/') + relative);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("more");
  };
  const CardOffload::Result result = offload.run();
  EXPECT_FALSE(result.safeToFormat);
  ASSERT_EQ(result.problems.size(), 1);
  EXPECT_EQ(result.problems[0].path, QStringLiteral("LASTCLIP.TXT"));
  EXPECT_TRUE(result.problems[0].message.contains(QLatin1String("changed")));
  // A file that changed must not appear under its final name, where it would look like a finished
  // copy.
  EXPECT_FALSE(QFileInfo::exists(d1 + QStringLiteral("/P2CARD/LASTCLIP.TXT")));
}

TEST(CardOffload, CancellingInsideAFileLeavesItOutAndTheNextRunFinishes) {
  TempDir dir;
  const QString card = makeCard(dir);
  // Larger than a block, so the cancel lands between two of its blocks.
  testsupport::writeFile(card + QStringLiteral("/CONTENTS/BIG.BIN"), QByteArray(9 << 20, 'b'));
  const auto before = contents(card);
  const QString d1 = dir.file(QStringLiteral("d1"));
  QDir().mkpath(d1);
  std::atomic_bool cancel{false};
  const CardOffload::Result result = CardOffload({card, {d1}, {}}).run(
      [&](const CardOffload::Progress& state) {
        // The first progress report that names the big file sets the flag, and later ones set it
        // again without effect. The flag is atomic, so it may be read on another thread while this
        // callback writes it.
        if (state.currentPath == QLatin1String("CONTENTS/BIG.BIN")) cancel.store(true);
      },
      &cancel);
  EXPECT_TRUE(result.cancelled);
  EXPECT_FALSE(result.safeToFormat);
  const QString copy = d1 + QStringLiteral("/P2CARD");
  const auto partial = contents(copy);
  EXPECT_EQ(partial.count("CONTENTS/BIG.BIN"), 0u);
  for (const auto& [path, hash] : partial) {
    // Unlike a killed run, a cancelled one gets the chance to clean up, so here no temporary may
    // be left at all.
    EXPECT_FALSE(ReplacementFile::isReservedName(QFileInfo(QString::fromStdString(path)).fileName())) << path;
    EXPECT_EQ(hash, before.at(path)) << "partial file under a final name: " << path;
  }

  const CardOffload::Result resumed = CardOffload({card, {d1}, {}}).run();
  EXPECT_TRUE(resumed.safeToFormat);
  EXPECT_EQ(contents(copy), before);
}

TEST(CardOffload, AFailedDestinationStopsAloneAndTheOthersFinish) {
  TempDir dir;
  const QString card = makeCard(dir);
  const QString good = dir.file(QStringLiteral("good")), locked = dir.file(QStringLiteral("locked"));
  QDir().mkpath(good);
  QDir().mkpath(locked);
  // root ignores permission bits; the immutable flag stops it too.
  const bool root = ::geteuid() == 0;
  if (root) {
    FENLO_REQUIRE_TOOL(QStringLiteral("chattr"));
    // A file system that does not know the flag makes chattr fail. The test is then skipped, since
    // root could write to the folder and nothing would fail.
    if (testsupport::runOffMainThread(QStringLiteral("chattr"), {QStringLiteral("+i"), locked}).exitCode != 0)
      GTEST_SKIP() << "this file system has no immutable flag";
  } else {
    ::chmod(QFile::encodeName(locked).constData(), 0555);
  }
  const CardOffload::Result result = CardOffload({card, {good, locked}, {}}).run();
  // Cleared before the first check, because an ASSERT that fails leaves the test at once and the
  // temporary directory could not be removed with the flag still set.
  if (root) testsupport::runOffMainThread(QStringLiteral("chattr"), {QStringLiteral("-i"), locked});
  EXPECT_FALSE(result.safeToFormat);
  ASSERT_EQ(result.destinations.size(), 2);
  // Results keep the order of the options: 0 is the good destination, 1 the locked one. The good
  // copy is complete, yet safeToFormat stays false because one destination failed.
  EXPECT_FALSE(result.destinations[0].stopped);
  EXPECT_EQ(result.destinations[0].filesVerified, result.filesInSource);
  EXPECT_TRUE(result.destinations[1].stopped);
  EXPECT_EQ(contents(good + QStringLiteral("/P2CARD")), contents(card));
}

TEST(CardOffload, AFullDestinationStopsWithItsReason) {
  // A 256 KiB tmpfs in a private mount namespace fills up part-way.
  if (testsupport::runOffMainThread(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("true")}).exitCode != 0)
    GTEST_SKIP() << "no private mount namespaces here";
  TempDir dir;
  const QString card = makeCard(dir);
  const QString good = dir.file(QStringLiteral("good")), small = dir.file(QStringLiteral("small"));
  QDir().mkpath(good);
  QDir().mkpath(small);
  // sh -c assigns the words after the script from $0 on: the tool is $0, the card $1, small $2 and
  // good $3. The && keeps the tool from running on a failed mount, and exec lets its exit code
  // through. The destinations are passed as good, then small.
  const QString line = QStringLiteral("mount -t tmpfs -o size=256k fenlo-test \"$2\" && exec \"$0\" \"$1\" \"$3\" \"$2\"");
  const CommandResult run = CommandRunner::run(
      QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"), line, offloadTool(),
                                  card, small, good});
  // 1 stands for a run that ended with problems; the last test expects 2 for input that is
  // refused.
  EXPECT_EQ(run.exitCode, 1);
  const QString report = QString::fromUtf8(run.standardOutput + run.standardError);
  EXPECT_TRUE(report.contains(QString::fromLocal8Bit(strerror(ENOSPC)))) << qPrintable(report);
  EXPECT_TRUE(report.contains(QLatin1String("NOT safe to format")));
  // The tmpfs existed only in the child's mount namespace, so from here just the good copy can be
  // examined.
  EXPECT_EQ(contents(good + QStringLiteral("/P2CARD")), contents(card));
}

TEST(CardOffload, RefusesBadInputBeforeWritingAnything) {
  TempDir dir;
  const QString card = makeCard(dir);
  const QString d1 = dir.file(QStringLiteral("d1"));
  QDir().mkpath(d1);
  testsupport::writeFile(dir.file(QStringLiteral("file")), "x");
  // One refused input per row, with what naming it in a failure. "d1" and "d1/" are one folder
  // spelled twice. gen is the card's parent, so a copy made there would be gen/P2CARD, the card
  // itself. An empty name keeps the card's own folder name, P2CARD in the other tests.
  struct Case {
    const char* what;
    QString source;
    QStringList destinations;
    QString name;
  } cases[] = {
      {"source is a file", dir.file(QStringLiteral("file")), {d1}, {}},
      {"source is missing", dir.file(QStringLiteral("missing")), {d1}, {}},
      {"destination inside the source", card, {card + QStringLiteral("/CONTENTS")}, {}},
      {"destination given twice", card, {d1, d1 + QLatin1Char('/')}, {}},
      {"copy onto the source itself", card, {dir.file(QStringLiteral("gen"))}, {}},
      {"destination is missing", card, {dir.file(QStringLiteral("nowhere"))}, {}},
      {"name with a slash", card, {d1}, QStringLiteral("a/b")},
  };
  for (Case& each : cases) {
    CardOffload::Options options{each.source, each.destinations, each.name};
    EXPECT_TRUE(CardOffload::validate(options).has_value()) << each.what;
  }
  // d1 is a destination in several rows, so it would show anything that validate had created.
  EXPECT_TRUE(QDir(d1).isEmpty());
  // The same refusal through the command line: the tool must stop with its own exit code and
  // create no folder inside the card.
  const CommandResult run = CommandRunner::run(offloadTool(), {card, card + QStringLiteral("/CONTENTS")});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_FALSE(QFileInfo::exists(card + QStringLiteral("/CONTENTS/P2CARD")));
}
