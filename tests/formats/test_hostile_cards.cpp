// Hostile cards walked by fenlo-probe as a user runs it, each within its own
// time-out: FIFOs and device or kernel-file links named as clips, a folder
// chain deeper than PATH_MAX, names that are not valid UTF-8, an XDCAM EX
// sidecar of deeply nested matching elements, an outsized P2 clip XML.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/CardFile.h"
#include "base/CommandRunner.h"
#include "base/Diagnostics.h"
#include "formats/XmlUtilities.h"
#include "support/HostileCards.h"
#include "support/TestSupport.h"
#include "support_p2_sony_cards.h"

using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// The time-out of every probe run: hostile input must end well inside it.
constexpr int kProbeTimeoutMs = 30000;

QString probe() {
  const QString relative = QStringLiteral("/src/cli/fenlo-probe");
  if (qEnvironmentVariableIsSet("FENLO_BINARY_DIR")) return testsupport::binaryDir() + relative;
  return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../..")) + relative;
}

CommandResult runProbe(const QStringList& paths) {
  return CommandRunner::run(probe(), QStringList{QStringLiteral("--format"), QStringLiteral("json")} + paths,
                            kProbeTimeoutMs);
}

QList<QJsonObject> jsonLines(const QByteArray& output) {
  QList<QJsonObject> out;
  for (const QByteArray& line : output.split('\n')) {
    if (!line.isEmpty()) out << QJsonDocument::fromJson(line).object();
  }
  return out;
}

void expectFinished(const CommandResult& result) {
  EXPECT_FALSE(result.timedOut) << "fenlo-probe did not end within " << kProbeTimeoutMs << " ms";
  EXPECT_EQ(result.exitCode, 0) << result.standardError.constData();
}

QByteArray encoded(const QString& path) { return QFile::encodeName(path); }

}  // namespace

// FIFOs (whose open waits for a writer), devices and kernel files behind
// clip names are no clips: a walk lists none, a file named on the command
// line is refused, and nothing hangs.
TEST(HostileCards, FifosDevicesAndKernelFilesAreNeverClips) {
  TempDir dir;
  const QString card = dir.file(QStringLiteral("card"));
  QStringList named;
  ASSERT_TRUE(hostilecards::makeSpecialFiles(card, &named));

  QElapsedTimer timer;
  timer.start();
  const CommandResult walked = runProbe({card});
  expectFinished(walked);
  EXPECT_TRUE(jsonLines(walked.standardOutput).isEmpty()) << walked.standardOutput.constData();

  // Named on the command line, each is refused as no clip, on standard error
  // and in the exit status, and none is opened as a movie.
  const CommandResult direct = runProbe(named);
  EXPECT_FALSE(direct.timedOut) << "fenlo-probe did not end within " << kProbeTimeoutMs << " ms";
  EXPECT_EQ(direct.exitCode, 1) << direct.standardError.constData();
  EXPECT_TRUE(jsonLines(direct.standardOutput).isEmpty()) << direct.standardOutput.constData();
  for (const QString& path : named) {
    EXPECT_TRUE(direct.standardError.contains(encoded(QStringLiteral("not a clip: ") + path))) << encoded(path).constData();
  }
  std::cout << "[ figure   ] FIFO and device card: " << timer.elapsed() << " ms for two probe runs\n";
}

TEST(HostileCards, CardFileRefusesAllButRegularFilesOnOrdinaryFileSystems) {
  TempDir dir;
  const QString fifo = dir.file(QStringLiteral("f.MXF"));
  ASSERT_EQ(::mkfifo(encoded(fifo).constData(), 0600), 0);
  ASSERT_TRUE(writeFile(dir.file(QStringLiteral("real.MXF")), "bytes"));
  EXPECT_TRUE(CardFile::isReadable(dir.file(QStringLiteral("real.MXF"))));
  for (const QString& path : {fifo, QStringLiteral("/dev/urandom"), QStringLiteral("/dev/null"),
                              QStringLiteral("/proc/self/status"), QStringLiteral("/proc/kmsg"),
                              QStringLiteral("/sys/kernel/notes"), dir.path(), dir.file(QStringLiteral("missing"))}) {
    EXPECT_FALSE(CardFile::isReadable(path)) << path.toStdString();
    EXPECT_EQ(CardFile::open(path), -1) << path.toStdString();
  }
  EXPECT_TRUE(CardFile::isOnSpecialFileSystem(QStringLiteral("/proc")));
  EXPECT_TRUE(CardFile::isOnSpecialFileSystem(QStringLiteral("/sys")));
  EXPECT_FALSE(CardFile::isOnSpecialFileSystem(dir.path()));
  EXPECT_TRUE(CardFile::mayHoldClip(dir.path()));
  EXPECT_FALSE(CardFile::mayHoldClip(QStringLiteral("/proc/self")));
  EXPECT_FALSE(CardFile::mayHoldClip(fifo));
}

// A chain of 10,000 folders: the walk neither overflows the stack nor runs
// out of descriptors; a clip within PATH_MAX is found, the ones beyond it are
// reported as skipped.
TEST(HostileCards, TenThousandDeepChainIsWalkedAndTooLongPathsAreReported) {
  P2SONY_REQUIRE_CARDS(p2sony::sharedCards());
  const QString clip = p2sony::sharedCards().clips(QStringLiteral("xdcamex")).at(0).toObject().value(QStringLiteral("path")).toString();
  const QByteArray media = readFile(clip);
  TempDir dir;
  constexpr int kDepth = 10000;  // one clip within PATH_MAX, one far beyond
  ASSERT_TRUE(hostilecards::makeDeepChain(dir.path(), kDepth, {100, kDepth}, media));

  QElapsedTimer timer;
  timer.start();
  const CommandResult result = runProbe({dir.path()});
  expectFinished(result);
  const QList<QJsonObject> records = jsonLines(result.standardOutput);
  ASSERT_EQ(records.size(), 1) << result.standardOutput.constData();
  const QString found = records.at(0).value(QStringLiteral("path")).toString();
  EXPECT_EQ(found.count(QStringLiteral("/d")), 100);
  EXPECT_TRUE(QFile::exists(found));
  EXPECT_TRUE(result.standardError.contains("skipped 1 paths that are too long")) << result.standardError.constData();
  std::cout << "[ figure   ] 10,000-deep chain: " << timer.elapsed() << " ms\n";
}

// Names whose bytes are not UTF-8 never come back as paths that do not
// exist: they are skipped with one line per folder on standard error.
TEST(HostileCards, NamesThatAreNotUtf8AreSkippedWithOneLinePerFolder) {
  P2SONY_REQUIRE_CARDS(p2sony::sharedCards());
  const QString clip = p2sony::sharedCards().clips(QStringLiteral("xdcamex")).at(0).toObject().value(QStringLiteral("path")).toString();
  const QByteArray media = readFile(clip);
  TempDir dir;
  const QByteArray root = encoded(dir.path());
  ASSERT_TRUE(hostilecards::makeNamesThatAreNotUtf8(dir.path(), media));
  for (const bool recursive : {true, false}) {
    QStringList arguments;
    if (!recursive) arguments << QStringLiteral("--no-recursive");
    arguments << QStringLiteral("--format") << QStringLiteral("json") << dir.path();
    const CommandResult result = CommandRunner::run(probe(), arguments, kProbeTimeoutMs);
    expectFinished(result);
    const QList<QJsonObject> records = jsonLines(result.standardOutput);
    ASSERT_EQ(records.size(), 1) << result.standardOutput.constData();
    EXPECT_EQ(records.at(0).value(QStringLiteral("path")).toString(), dir.file(QStringLiteral("good.MP4")));
    const QList<QByteArray> lines = result.standardError.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 1) << result.standardError.constData();
    EXPECT_EQ(lines.at(0), "fenlo-probe: skipped 3 names that are not valid UTF-8 in " + root);
  }
}

// 250 nested elements that each start like the start-timecode line, around
// a few MB of payload: the search stays linear and the clip keeps its real
// start timecode, read from the table after the nest.
TEST(HostileCards, DeeplyNestedXdcamExSidecarIsSearchedInLinearTime) {
  TempDir dir;
  const p2sony::Cards cards = p2sony::makeCards(dir.file(QStringLiteral("cards")));
  P2SONY_REQUIRE_CARDS(cards);
  const QJsonObject clip = cards.clips(QStringLiteral("xdcamex")).at(0).toObject();
  qsizetype size = 0;
  ASSERT_TRUE(hostilecards::nestXdcamExSidecar(clip.value(QStringLiteral("sidecar")).toString(), 250, 3 * 1024 * 1024, &size));

  QElapsedTimer timer;
  timer.start();
  const CommandResult result = runProbe({clip.value(QStringLiteral("path")).toString()});
  expectFinished(result);
  const QList<QJsonObject> records = jsonLines(result.standardOutput);
  ASSERT_EQ(records.size(), 1);
  EXPECT_EQ(records.at(0).value(QStringLiteral("startTimecode")).toString(),
            clip.value(QStringLiteral("startTimecode")).toString());
  std::cout << "[ figure   ] nested " << size << "-byte sidecar: " << timer.elapsed() << " ms\n";
}

// The tag-line search answers what serialising each node on its own answers,
// also around markup that holds "<" or ">" in comments, CDATA, attributes,
// processing instructions and namespaced names.
TEST(HostileCards, TagLineSearchThroughTrickyMarkup) {
  const QByteArray xml = R"(<?xml version="1.0"?>
<r:Root xmlns:r="urn:r" xmlns="urn:d"><!-- <A b="1"> --><?pi <A>?>
  <A b="&lt;&gt;" c='x>y'><![CDATA[ </A> <A b="2"> ]]><A b="2" s="in">&amp;</A></A>
  <r:A b="3"/><A b="4" s="in"><B/>text &lt;A&gt;</A>
</r:Root>)";
  const std::optional<XmlDocument> document = XmlDocument::fromBytes(xml);
  ASSERT_TRUE(document);
  const struct {
    const char* prefix;
    const char* descriptor;
    const char* expected;
  } cases[] = {
      {"<A b=", nullptr, R"(<A b="&lt;&gt;" c="x&gt;y"><![CDATA[ </A> <A b="2"> ]]><A b="2" s="in">&amp;</A></A>)"},
      {"<A b=\"2\"", nullptr, R"(<A b="2" s="in">&amp;</A>)"},
      {"<A b=", "CDATA", R"(<A b="&lt;&gt;" c="x&gt;y"><![CDATA[ </A> <A b="2"> ]]><A b="2" s="in">&amp;</A></A>)"},
      {"<A b=", "b=\"4\"", R"(<A b="4" s="in"><B/>text &lt;A&gt;</A>)"},
      {"<r:A", nullptr, R"(<r:A b="3"/>)"},
      {"<B", nullptr, "<B/>"},
      {"<A b=", "absent", nullptr},
  };
  for (const auto& row : cases) {
    const std::optional<QString> line = XmlUtilities::findTagLine(
        QString::fromUtf8(row.prefix), *document, row.descriptor ? QString::fromUtf8(row.descriptor) : QString());
    if (row.expected == nullptr) {
      EXPECT_FALSE(line) << row.prefix;
    } else {
      ASSERT_TRUE(line) << row.prefix;
      EXPECT_EQ(line->toStdString(), row.expected) << row.prefix;
    }
  }
}

// A clip XML larger than any camera writes is refused with a log line
// before it is parsed; one within the bound is read.
TEST(HostileCards, OutsizedSidecarIsRefusedBeforeParsing) {
  TempDir dir;
  const QString big = dir.file(QStringLiteral("0001AB.XML"));
  QByteArray xml = "<?xml version=\"1.0\"?><P2Main><ClipContent><ClipName>0001AB</ClipName>";
  const QByteArray filler = "<Memo>" + QByteArray(1000, 'm') + "</Memo>";
  while (xml.size() <= XmlDocument::kMaximumFileSize) xml += filler;
  xml += "</ClipContent></P2Main>";
  ASSERT_TRUE(writeFile(big, xml));
  DiagnosticsCapture capture;
  EXPECT_FALSE(XmlDocument::fromFile(big));
  ASSERT_EQ(capture.lines().size(), 1);
  EXPECT_TRUE(capture.contains(QStringLiteral("larger than any camera writes")));

  xml.truncate(XmlDocument::kMaximumFileSize - 1000);
  xml += "</ClipContent></P2Main>";
  ASSERT_TRUE(writeFile(big, xml));
  EXPECT_TRUE(XmlDocument::fromFile(big));
}
