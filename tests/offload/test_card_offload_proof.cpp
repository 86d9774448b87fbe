// "Safe to format" only of copies proven in the run that says it: re-runs
// over copies changed since, a second card under the same name, the names a
// card may hold, a history kept whole by failed runs, sparse files and hard
// links. Each run is the command-line tool's, judged by its last line and by
// cmp of every copy against the card.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "base/ReplacementFile.h"
#include "formats/XmlUtilities.h"
#include "offload/AscMhlHistory.h"
#include "offload/C4Id.h"
#include "offload/support_offload_cards.h"
#include "support/TestSupport.h"

namespace {

using namespace offloadcards;
using testsupport::TempDir;

// The outcome of one run of the tool. An exit code of -1 and empty strings stand until a run fills
// them in, and neither can pass for a safe answer in saysSafe.
struct ToolRun {
  int exitCode = -1;
  QString report;
  QString lastLine;
};

ToolRun offload(const QStringList& arguments) {
  const CommandResult run = CommandRunner::run(offloadTool(), arguments);
  // The report is all of standard output followed by all of standard error, not the order in which
  // the lines were printed. So when the tool wrote anything on standard error, the last line is
  // taken from there.
  ToolRun result{run.exitCode, QString::fromUtf8(run.standardOutput + run.standardError), {}};
  const QStringList lines = result.report.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  // A run that printed nothing leaves the last line empty, which saysSafe then rejects even if the
  // exit code is 0.
  if (!lines.isEmpty()) result.lastLine = lines.last();
  return result;
}

// Both signs must agree: exit code 0 and a final line with this exact start. A "safe" line with
// other output after it does not count, and "NOT safe to format" cannot match because the prefix
// has "safe" right after the colon.
bool saysSafe(const ToolRun& run) { return run.exitCode == 0 && run.lastLine.startsWith(QLatin1String("fenlo-offload: safe to format: every file of ")); }

// Expected error texts come from strerror for the errno value, so the tests do not spell out the C
// library's wording.
QString systemText(int error) { return QString::fromLocal8Bit(strerror(error)); }

// The card's files (by path from the card) whose copy in `copy` is not the same bytes, as cmp tells.
QStringList differingCopies(const QString& card, const QString& copy) {
  QStringList differing;
  // Only the card's files are walked, so something extra in the copy, such as its ascmhl folder,
  // is not reported here.
  for (const auto& [path, hash] : contents(card)) {
    const QString relative = QString::fromStdString(path);
    const CommandResult cmp = CommandRunner::run(
        QStringLiteral("cmp"), {QStringLiteral("--"), card + QLatin1Char('/') + relative, copy + QLatin1Char('/') + relative});
    // cmp exits with 1 for different bytes and 2 when it cannot read a file, so a missing copy is
    // listed as differing too. The tests with refused files rely on that.
    if (cmp.exitCode != 0) differing << relative;
  }
  // Sorted so that the result can be compared directly with an expected list, whatever order the
  // card was walked in.
  differing.sort();
  return differing;
}

// Looks at the entry itself, not at a symbolic link's target. The mask drops the file type and
// keeps the permission, setuid, setgid and sticky bits; 0 means that lstat failed.
mode_t modeOf(const QString& path) {
  struct stat status {};
  return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

mode_t currentUmask() {
  // The umask can only be read by setting it, so a placeholder goes in and the old value is put
  // back at once. The mask belongs to the whole process: a file made by another thread between the
  // two calls would get 022.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

// What any copy's history must be after any run: the chain lists every
// manifest of the folder with its C4 ID, in order from 1, and the files
// take the folder's permissions (not private to their owner); no temporary
// is left in the copy.
void expectWholeHistory(const QString& copy, const char* what) {
  const QString folder = copy + QStringLiteral("/ascmhl");
  const QStringList names = manifests(copy);
  // A copy without generations is whole only if there is no chain either. This also passes for a
  // copy that does not exist, so a caller that expects a history has to check for manifests
  // itself.
  if (names.isEmpty()) {
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/ascmhl_chain.xml"))) << what;
    return;
  }
  const auto chain = XmlDocument::fromFile(folder + QStringLiteral("/ascmhl_chain.xml"));
  // A fatal assertion leaves only this helper; the calling test goes on with its next statement.
  ASSERT_TRUE(chain) << what << ": generations without a chain";
  QStringList listed;
  int sequence = 0;
  for (const XmlNode& link : chain->root().children()) {
    // Children that are not elements, such as the white space between links, must not use up a
    // sequence number.
    if (!link.isElement()) continue;
    // The counter is raised before the comparison, so the first link must say 1, the second 2,
    // with no gap or repeat.
    EXPECT_EQ(link.attribute(QStringLiteral("sequencenr")), QString::number(++sequence)) << what;
    const QString name = child(link, "path").stringValue();
    listed << name;
    // The C4 ID is computed afresh from the manifest on disk. One that is listed but cannot be
    // read gives an empty string, which does not match a recorded ID.
    EXPECT_EQ(child(link, "c4").stringValue(), C4Id::ofFile(folder + QLatin1Char('/') + name).value_or(QString()))
        << what << ": " << qPrintable(name);
  }
  // Equality works in both directions: it fails for a manifest the chain leaves out, for a link to
  // a manifest that is not there, and for a different order.
  EXPECT_EQ(listed, names) << what;
  // The mode a plainly created file gets: with a umask of 022 this is 0644. A manifest left at
  // 0600, as mkstemp creates files, would fail.
  const mode_t shared = 0666 & ~currentUmask();
  // Hidden entries are included so that a leftover temporary whose name starts with a dot is seen
  // as well.
  for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
    EXPECT_FALSE(ReplacementFile::isReservedName(name)) << what << ": " << qPrintable(name);
    if (name.endsWith(QLatin1String(".mhl"))) {
      EXPECT_EQ(modeOf(folder + QLatin1Char('/') + name), shared) << what << ": " << qPrintable(name);
    }
  }
  // The same search for leftovers among the copied files, judged by the file name alone and not by
  // its folders.
  for (const auto& [path, hash] : contents(copy))
    EXPECT_FALSE(ReplacementFile::isReservedName(QFileInfo(QString::fromStdString(path)).fileName())) << what << ": " << path;
}

// Another byte at the start of a copy, its size and times kept.
void flipFirstBit(const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  // The times have to be read before the write, which sets a new modification time.
  struct stat before {};
  ASSERT_EQ(::stat(name.constData(), &before), 0);
  QByteArray bytes = testsupport::readFile(path);
  ASSERT_FALSE(bytes.isEmpty());
  // Flipping the lowest bit always yields a different byte and keeps the length: '<' (0x3C)
  // becomes '=' (0x3D). A second call on the same file would restore the original.
  bytes[0] = char(bytes[0] ^ 0x01);
  ASSERT_TRUE(testsupport::writeFile(path, bytes));
  // utimensat expects the access time first and the modification time second. With both restored,
  // a check by size and modification time alone cannot notice the change; only reading the bytes
  // can.
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, name.constData(), times, 0), 0);
}

void makeFile(const QString& path, const QByteArray& bytes) {
  // O_EXCL makes this fail if the name is already taken, so a test cannot overwrite a file of the
  // card by accident.
  const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  ASSERT_GE(fd, 0) << qPrintable(path) << ": " << strerror(errno);
  ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
  ::close(fd);
}

// Runs `lockedWhile` with a folder made immutable (root ignores permission bits), or skips.
bool lockFolder(const QString& folder, bool locked) {
  // With the immutable flag set, entries of the folder cannot be created, renamed or removed, and
  // even root gets EPERM. False means chattr failed, which the tests take as a reason to skip. The
  // flag must be cleared again before the temporary folder can be deleted.
  return testsupport::runOffMainThread(QStringLiteral("chattr"), {locked ? QStringLiteral("+i") : QStringLiteral("-i"), folder})
             .exitCode == 0;
}

// Names that trimming, line splitting or careless escaping would damage. The "%41" is literal
// text: decoded without having been encoded first, it would turn into "A".
const QStringList kOddNames{QStringLiteral(" lead"), QStringLiteral("trail "), QStringLiteral("endnl\n"),
                            QStringLiteral("tab\tand\rcr"), QStringLiteral("bell\a 100%41"), QStringLiteral("   ")};

}  // namespace

TEST(CardOffloadProof, SaysSafeOnlyOfCopiesProvenInTheRun) {
  FENLO_REQUIRE_TOOL(QStringLiteral("cmp"));
  // One situation and what the next run must make of it. The loop below calls arrange, runs the
  // tool once more and checks the report, the copies and the history.
  struct Case {
    const char* what;
    // Makes the situation the run meets (earlier runs included) in DIR with the card and destination.
    std::function<void(const TempDir& dir, const QString& card, const QString& destination)> arrange;
    QString name;  // --name, the card's folder name when empty
    bool safe;
    QStringList said;       // in the report
    QStringList differing;  // card files whose copy is not the card's afterwards
    // Counts the generations of arrange's own runs too, so 2 may mean one from an earlier run and
    // one from the run under test.
    int generations;        // in the copy's history afterwards
  };
  // 234 letters and 4 for ".XML" make 238 bytes. With the usual limit of 255 bytes for a name,
  // only 17 are left, so a temporary name made by adding more than that to this one could not be
  // created.
  const QString longName = QString(234, QLatin1Char('N')) + QStringLiteral(".XML");  // 238 bytes
  const Case cases[] = {
      {"a copy with a bit flipped since, its size and time kept",
       [](const TempDir&, const QString& card, const QString& destination) {
         // An assertion that fails in here ends only the lambda; the loop looks for fatal failures
         // after calling it.
         ASSERT_TRUE(saysSafe(offload({card, destination})));
         flipFirstBit(destination + QStringLiteral("/P2CARD/CONTENTS/CLIP/0002AB.XML"));
       },
       {},
       true,
       {QStringLiteral("1 copy had changed since it was verified and was copied again")},
       {},
       2},
      {"a second card under the same name, with a file of equal size and time and other bytes",
       [](const TempDir& dir, const QString& card, const QString& destination) {
         const QString first = dir.file(QStringLiteral("first"));
         // cp -a keeps the modification times, so the first card's files agree with the second's
         // in size and time. The bit flipped next is then the sole difference between the two
         // files.
         ASSERT_TRUE(testsupport::runTool(QStringLiteral("cp"), {QStringLiteral("-a"), card, first}).succeeded());
         flipFirstBit(first + QStringLiteral("/CONTENTS/CLIP/0002AB.XML"));
         // The first card fills SHOOT and writes generation 1. The run under test brings the other
         // card under that name, must leave the existing file as it is, and adds no generation.
         ASSERT_TRUE(saysSafe(offload({QStringLiteral("--name"), QStringLiteral("SHOOT"), first, destination})));
       },
       QStringLiteral("SHOOT"),
       false,
       {QStringLiteral("SHOOT/CONTENTS/CLIP/0002AB.XML: exists with other content")},
       {QStringLiteral("CONTENTS/CLIP/0002AB.XML")},
       1},
      {"a file name of 238 bytes",
       [&](const TempDir&, const QString& card, const QString&) {
         makeFile(card + QStringLiteral("/CONTENTS/CLIP/") + longName, "<P2Main/>");
       },
       {},
       true,
       {},
       {},
       1},
      {"names with spaces at either end, line breaks, control characters and a percent sign",
       [](const TempDir&, const QString& card, const QString&) {
         // Each file holds its own name as its content, so a copy that landed under another of
         // these names would differ in cmp.
         for (const QString& name : kOddNames) makeFile(card + QLatin1Char('/') + name, QFile::encodeName(name));
       },
       {},
       true,
       {},
       {},
       1},
      {"a copy found changed by reading the copies back",
       [](const TempDir&, const QString& card, const QString& destination) {
         ASSERT_TRUE(saysSafe(offload({card, destination})));
         flipFirstBit(destination + QStringLiteral("/P2CARD/LASTCLIP.TXT"));
         // The verification fails but is still recorded. That gives three generations: the first
         // copy, the failed verification, and the run that copies the file again.
         ASSERT_FALSE(saysSafe(offload({QStringLiteral("--verify-only"), card, destination})));
       },
       {},
       true,
       {QStringLiteral("1 copy had changed since it was verified and was copied again")},
       {},
       3},
      {"a manifest a stopped run left outside the chain",
       [](const TempDir&, const QString& card, const QString& destination) {
         ASSERT_TRUE(saysSafe(offload({card, destination})));
         // This leaves generation 1 in the folder with no chain that lists it. After the next run
         // there must be two manifests, and expectWholeHistory requires both of them in the new
         // chain.
         ASSERT_TRUE(QFile::remove(destination + QStringLiteral("/P2CARD/ascmhl/ascmhl_chain.xml")));
       },
       {},
       true,
       {},
       {},
       2},
      {"an unchanged copy",
       [](const TempDir&, const QString& card, const QString& destination) {
         ASSERT_TRUE(saysSafe(offload({card, destination})));
       },
       {},
       true,
       {QStringLiteral(" 0.0 MB copied")},
       {},
       1},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.what);
    TempDir dir;
    const QString card = makeCard(dir);
    const QString destination = dir.file(QStringLiteral("d1"));
    QDir().mkpath(destination);
    each.arrange(dir, card, destination);
    // Stops the whole test if arrange failed, since the checks below would then judge a situation
    // that was never set up.
    if (::testing::Test::HasFatalFailure()) return;
    QStringList arguments;
    if (!each.name.isEmpty()) arguments << QStringLiteral("--name") << each.name;
    const ToolRun run = offload(arguments << card << destination);
    EXPECT_EQ(saysSafe(run), each.safe) << qPrintable(run.report);
    if (!each.safe) {
      // Exit code 1 is the answer for a card that is not safe. A usage error exits with 2 and so
      // cannot pass for it.
      EXPECT_TRUE(run.exitCode == 1 && run.lastLine.startsWith(QLatin1String("fenlo-offload: NOT safe to format: ")))
          << qPrintable(run.report);
    }
    for (const QString& text : each.said) EXPECT_TRUE(run.report.contains(text)) << qPrintable(run.report);
    const QString copy = destination + QLatin1Char('/') + (each.name.isEmpty() ? QStringLiteral("P2CARD") : each.name);
    EXPECT_EQ(differingCopies(card, copy), each.differing);
    EXPECT_EQ(manifests(copy).size(), each.generations);
    expectWholeHistory(copy, each.what);
    // Reading the copies back against their history agrees, and a run
    // after a safe one copies nothing and adds no generation.
    if (each.safe) {
      // No --name is passed here or in the run after it, because the table's one named case is not
      // a safe one. A safe case with a name would need it in both runs.
      const ToolRun verified = offload({QStringLiteral("--verify-only"), card, destination});
      EXPECT_TRUE(saysSafe(verified)) << qPrintable(verified.report);
      EXPECT_FALSE(verified.report.contains(QLatin1String("MB copied"))) << qPrintable(verified.report);
      const ToolRun again = offload({card, destination});
      EXPECT_TRUE(saysSafe(again)) << qPrintable(again.report);
      // The leading space matters: without it, "10.0 MB copied" would match as well.
      EXPECT_TRUE(again.report.contains(QLatin1String(" 0.0 MB copied"))) << qPrintable(again.report);
      EXPECT_EQ(manifests(copy).size(), each.generations + 1);  // the verification's
      expectWholeHistory(copy, each.what);
    }
  }
}

// --name takes its value joined to it or apart; an empty one is refused
// before anything is written. A verification copies nothing and says so.
TEST(CardOffloadProof, TheNameOptionTakesItsValueEitherWay) {
  TempDir dir;
  const QString card = makeCard(dir);
  const QString destination = dir.file(QStringLiteral("d1"));
  QDir().mkpath(destination);
  const ToolRun empty = offload({QStringLiteral("--name="), card, destination});
  EXPECT_EQ(empty.exitCode, 2);
  // The message must be the very start of the report, so nothing may be printed before it.
  EXPECT_TRUE(empty.report.startsWith(QLatin1String("fenlo-offload: --name needs a name\nusage: fenlo-offload ")))
      << qPrintable(empty.report);
  EXPECT_TRUE(QDir(destination).isEmpty());

  ASSERT_TRUE(saysSafe(offload({QStringLiteral("--name=A001"), card, destination})));
  ASSERT_TRUE(saysSafe(offload({QStringLiteral("--name"), QStringLiteral("B001"), card, destination})));
  // The same card goes into one destination under two names, and each name must get its own folder
  // with no third entry beside them.
  EXPECT_EQ(QDir(destination).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList({"A001", "B001"}));
  // Compares paths and hashes in both directions, so an extra file in the copy would fail here,
  // which differingCopies would not show.
  EXPECT_EQ(contents(destination + QStringLiteral("/A001")), contents(card));
  EXPECT_EQ(contents(destination + QStringLiteral("/B001")), contents(card));

  const ToolRun verified = offload({QStringLiteral("--verify-only"), QStringLiteral("--name=A001"), card, destination});
  EXPECT_TRUE(saysSafe(verified)) << qPrintable(verified.report);
  EXPECT_TRUE(verified.report.contains(QLatin1String(" files, their copies read back in "))) << qPrintable(verified.report);
  EXPECT_TRUE(verified.report.contains(QLatin1String("(verify only: nothing copied)"))) << qPrintable(verified.report);
  EXPECT_FALSE(verified.report.contains(QLatin1String("MB copied"))) << qPrintable(verified.report);
}

TEST(CardOffloadProof, TheManifestKeepsEveryNameExactly) {
  TempDir dir;
  const QString card = makeCard(dir);
  for (const QString& name : kOddNames) makeFile(card + QLatin1Char('/') + name, "odd");
  const QString destination = dir.file(QStringLiteral("d1"));
  QDir().mkpath(destination);
  ASSERT_TRUE(saysSafe(offload({card, destination})));
  const QString copy = destination + QStringLiteral("/P2CARD");
  AscMhlHistory history(copy);
  QString reason;
  ASSERT_TRUE(history.load(&reason)) << qPrintable(reason);
  for (const QString& name : kOddNames) {
    // The lookup uses the original name, so it succeeds only if reading the manifest undoes
    // whatever writing it encoded.
    const auto entry = history.latest(name);
    // The name is percent-encoded in the failure message so that its control characters and spaces
    // can be seen.
    ASSERT_TRUE(entry) << qPrintable(name.toUtf8().toPercentEncoding());
    EXPECT_EQ(entry->path, name);
    EXPECT_EQ(testsupport::readFile(copy + QLatin1Char('/') + name), QByteArray("odd"));
  }
  // The characters XML can carry are written as they are; only the others are encoded.
  const QByteArray manifest = testsupport::readFile(copy + QStringLiteral("/ascmhl/") + manifests(copy).first());
  // The closing tag right after the space, and after the line break in the next check, shows that
  // neither was trimmed or encoded.
  EXPECT_TRUE(manifest.contains(">trail </path>")) << manifest.constData();
  EXPECT_TRUE(manifest.contains(">endnl\n</path>"));
  // XML 1.0 cannot carry the bell character, so it becomes %07. In an encoded path the name's own
  // percent sign must be encoded too: "100%41" becomes "100%2541", which decodes once to "100%41"
  // and not to "100A".
  EXPECT_TRUE(manifest.contains("escaping=\"percent\">bell%07 100%2541</path>"));
  EXPECT_FALSE(manifest.contains('\a'));
}

TEST(CardOffloadProof, AFileTheDestinationRefusesIsReportedByItsOwnPathAndTheRestIsCopied) {
  FENLO_REQUIRE_TOOL(QStringLiteral("chattr"));
  TempDir dir;
  const QString card = makeCard(dir);
  const QString destination = dir.file(QStringLiteral("d1"));
  const QString refusing = destination + QStringLiteral("/P2CARD/CONTENTS/CLIP");
  // The folder is made before the run so that it can be locked. The rest of the copy stays
  // writable.
  QDir().mkpath(refusing);
  if (!lockFolder(refusing, true)) GTEST_SKIP() << "this file system has no immutable flag";
  const ToolRun run = offload({card, destination});
  // Unlocked before any check, so that the temporary folder can be removed whatever the checks
  // find.
  lockFolder(refusing, false);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.lastLine.startsWith(QLatin1String("fenlo-offload: NOT safe to format: 5 problems"))) << qPrintable(run.report);
  QStringList refused;
  for (const QString& name : QDir(card + QStringLiteral("/CONTENTS/CLIP")).entryList(QDir::Files)) {
    refused << QStringLiteral("CONTENTS/CLIP/") + name;
    // The message must name the final path of the copy, not that of a temporary, and give the
    // system's reason for EPERM.
    EXPECT_TRUE(run.report.contains(refusing + QLatin1Char('/') + name + QStringLiteral(": cannot be written: ") +
                                    systemText(EPERM)))
        << qPrintable(run.report);
  }
  EXPECT_FALSE(run.report.contains(QLatin1String("stopped")));
  // The refused files count as differing because they are missing. An exact match shows that every
  // other file of the card was copied in spite of them.
  EXPECT_EQ(differingCopies(card, destination + QStringLiteral("/P2CARD")), refused);
  // With the folder open again the next run copies what is missing.
  EXPECT_TRUE(saysSafe(offload({card, destination})));
  EXPECT_TRUE(differingCopies(card, destination + QStringLiteral("/P2CARD")).isEmpty());
  expectWholeHistory(destination + QStringLiteral("/P2CARD"), "after the refused files");
}

TEST(CardOffloadProof, AHistoryThatCannotBeWrittenSaysWhyAndLeavesNoHalfGeneration) {
  FENLO_REQUIRE_TOOL(QStringLiteral("chattr"));
  TempDir dir;
  const QString card = makeCard(dir);
  const QString destination = dir.file(QStringLiteral("d1"));
  QDir().mkpath(destination);
  ASSERT_TRUE(saysSafe(offload({card, destination})));
  const QString copy = destination + QStringLiteral("/P2CARD");
  const QString history = copy + QStringLiteral("/ascmhl");
  // Taken with hidden files, so that the comparison after the failed run also reveals a temporary
  // left behind.
  const QStringList before = QDir(history).entryList(QDir::Files | QDir::Hidden);
  // The changed copy gives the next run something to record. A run over unchanged copies adds no
  // generation and would not meet the locked folder.
  flipFirstBit(copy + QStringLiteral("/LASTCLIP.TXT"));
  if (!lockFolder(history, true)) GTEST_SKIP() << "this file system has no immutable flag";
  const ToolRun run = offload({card, destination});
  lockFolder(history, false);
  EXPECT_EQ(run.exitCode, 1) << qPrintable(run.report);
  // The second generation's file name starts with its number in four digits and the copy's folder
  // name. The rest of the name is left open.
  EXPECT_TRUE(run.report.contains(QStringLiteral("cannot write %1/0002_P2CARD_").arg(history))) << qPrintable(run.report);
  EXPECT_TRUE(run.report.contains(QStringLiteral(".mhl: ") + systemText(EPERM))) << qPrintable(run.report);
  EXPECT_EQ(QDir(history).entryList(QDir::Files | QDir::Hidden), before);
  expectWholeHistory(copy, "after the refused history");
}

TEST(CardOffloadProof, ADestinationFullOnTheFirstRunGetsAWholeHistoryOnTheNext) {
  // A tmpfs in a private mount namespace: too small for the first run, grown for the second.
  if (testsupport::runOffMainThread(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("true")}).exitCode != 0)
    GTEST_SKIP() << "no private mount namespaces here";
  TempDir dir;
  const QString card = makeCard(dir);
  const QString small = dir.file(QStringLiteral("small")), saved = dir.file(QStringLiteral("saved"));
  QDir().mkpath(small);
  QDir().mkpath(saved);
  // sh -c takes the arguments after the script as $0 for the tool, $1 for the card, $2 for the
  // small folder and $3 for the saved one. The first run is followed by a semicolon because it is
  // meant to fail; the second starts only if the remount worked. The mount vanishes with its
  // namespace, so the reports and the copy are saved outside it.
  const QString line = QStringLiteral(
      "mount -t tmpfs -o size=256k fenlo-test \"$2\" || exit 9; \"$0\" \"$1\" \"$2\" >\"$3/first\" 2>&1;"
      " mount -o remount,size=64m \"$2\" && \"$0\" \"$1\" \"$2\" >\"$3/second\" 2>&1; cp -a \"$2/P2CARD\" \"$3/\"");
  const CommandResult run = CommandRunner::run(
      QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"), line, offloadTool(),
                                  card, small, saved});
  // The script's exit code is that of its last command, the cp, or 9 if the tmpfs could not be
  // mounted. The tool's own results are judged from the saved reports.
  ASSERT_EQ(run.exitCode, 0) << run.standardError.constData();
  const QString first = QString::fromUtf8(testsupport::readFile(saved + QStringLiteral("/first")));
  const QString second = QString::fromUtf8(testsupport::readFile(saved + QStringLiteral("/second")));
  EXPECT_TRUE(first.contains(systemText(ENOSPC))) << qPrintable(first);
  EXPECT_TRUE(first.contains(QLatin1String("NOT safe to format"))) << qPrintable(first);
  EXPECT_TRUE(second.contains(QLatin1String("fenlo-offload: safe to format"))) << qPrintable(second);
  EXPECT_TRUE(differingCopies(card, saved + QStringLiteral("/P2CARD")).isEmpty());
  // Needed because expectWholeHistory accepts a copy that has no history at all.
  EXPECT_FALSE(manifests(saved + QStringLiteral("/P2CARD")).isEmpty());
  expectWholeHistory(saved + QStringLiteral("/P2CARD"), "after a full destination");
}

TEST(CardOffloadProof, SparseFilesStaySparseAndHardLinksStayLinks) {
  FENLO_REQUIRE_TOOL(QStringLiteral("cmp"));
  FENLO_REQUIRE_TOOL(QStringLiteral("du"));
  TempDir dir;
  const QString card = makeCard(dir);
  // 50 MB with 8 KiB of data in its middle, and 10 MB ending in a hole.
  struct Sparse {
    const char* path;
    off_t size;
    // The offset at which the 8 KiB of data start; everything else up to size is a hole.
    off_t data;
  } const sparse[] = {{"CONTENTS/VIDEO/SPARSE.MXF", 50 << 20, 20 << 20}, {"CONTENTS/TAIL.BIN", 10 << 20, 0}};
  for (const Sparse& file : sparse) {
    const int fd = ::open(QFile::encodeName(card + QLatin1Char('/') + QLatin1String(file.path)).constData(),
                          O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    const QByteArray data(8192, 'd');
    // Writing past the end of an empty file leaves a hole before the data. The ftruncate after it
    // extends the file without allocating blocks, which makes the hole behind the data.
    ASSERT_EQ(::pwrite(fd, data.constData(), size_t(data.size()), file.data), data.size());
    ASSERT_EQ(::ftruncate(fd, file.size), 0);
    ::close(fd);
  }
  // The first name is a file the card already has; the loop adds the other two as hard links to
  // it, so the card holds one file with three names.
  const QStringList names{QStringLiteral("CONTENTS/CLIP/0001AB.XML"), QStringLiteral("SAME.XML"),
                          QStringLiteral("CONTENTS/PROXY/ALSO.XML")};
  for (const QString& name : names.mid(1))
    ASSERT_EQ(::link(QFile::encodeName(card + QLatin1Char('/') + names[0]).constData(),
                     QFile::encodeName(card + QLatin1Char('/') + name).constData()), 0);
  const QString d1 = dir.file(QStringLiteral("d1")), d2 = dir.file(QStringLiteral("d2"));
  QDir().mkpath(d1);
  QDir().mkpath(d2);

  auto statText = [](const QString& format, const QString& path) {
    return QString::fromUtf8(testsupport::runTool(QStringLiteral("stat"), {QStringLiteral("-c"), format, path}).standardOutput)
        .trimmed();
  };
  // The passes run in order over the same two destinations, so each one's generations build on
  // those before it. The unchanged re-run adds none, the verification adds one to both, and the
  // last pass adds one only to d1, whose copy it had to repair.
  struct Pass {
    const char* what;
    bool verifyOnly;
    bool changeFirstCopy;  // in d1, before the pass
    int generations[2];    // in d1 and d2 after it
  } const passes[] = {
      {"copy", false, false, {1, 1}},
      {"re-run", false, false, {1, 1}},
      {"verify", true, false, {2, 2}},
      {"re-run over a linked copy changed since", false, true, {3, 2}},
  };
  for (const Pass& pass : passes) {
    SCOPED_TRACE(pass.what);
    QStringList arguments{card, d1, d2};
    if (pass.verifyOnly) arguments.prepend(QStringLiteral("--verify-only"));
    if (pass.changeFirstCopy) flipFirstBit(d1 + QStringLiteral("/P2CARD/") + names[0]);
    const ToolRun run = offload(arguments);
    EXPECT_TRUE(saysSafe(run)) << qPrintable(run.report);
    // The message must appear in the last pass and in no other. The changed file has three names
    // but counts as one copy.
    EXPECT_EQ(run.report.contains(QLatin1String("1 copy had changed")), pass.changeFirstCopy) << qPrintable(run.report);
    EXPECT_TRUE(run.report.contains(QLatin1String("fenlo-offload: 2 sparse files, their holes kept as holes")))
        << qPrintable(run.report);
    // Three names make one file and two links, hence "2 of 2". The line must appear twice, once
    // for each destination.
    EXPECT_EQ(run.report.count(QLatin1String(": 2 of 2 hard links kept as links (one copy of each file, verified once)")), 2)
        << qPrintable(run.report);
    for (const QString& destination : {d1, d2}) {
      const QString copy = destination + QStringLiteral("/P2CARD");
      EXPECT_TRUE(differingCopies(card, copy).isEmpty());
      for (const Sparse& file : sparse) {
        const QString path = copy + QLatin1Char('/') + QLatin1String(file.path);
        EXPECT_EQ(statText(QStringLiteral("%s"), path), QString::number(file.size));
        // du prints the size in KiB, a tab and the path, so the part before the tab is the number.
        const int allocatedKiB =
            QString::fromUtf8(testsupport::runTool(QStringLiteral("du"), {QStringLiteral("-k"), path}).standardOutput)
                .section(QLatin1Char('\t'), 0, 0)
                .toInt();
        // Written out in full, the files would take about 51200 and 10240 KiB. With 8 KiB of data
        // each, 1024 leaves ample room for the file system's own block sizes.
        EXPECT_LE(allocatedKiB, 1024) << file.path << " is allocated in full";
      }
      // One file with three names, in each destination.
      const QString inode = statText(QStringLiteral("%i %h"), copy + QLatin1Char('/') + names[0]);
      EXPECT_TRUE(inode.endsWith(QLatin1String(" 3"))) << qPrintable(inode);
      for (const QString& name : names) EXPECT_EQ(statText(QStringLiteral("%i %h"), copy + QLatin1Char('/') + name), inode);
      EXPECT_EQ(manifests(copy).size(), pass.generations[destination == d1 ? 0 : 1]);
      expectWholeHistory(copy, pass.what);
    }
  }
}
