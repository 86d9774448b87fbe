/*
 * Pins how external tools are run and how the outcome reaches the caller: as text, as none with a
 * log line, or as yes or no. Direct runs take a program and a list of arguments, while the
 * shell-line functions take one string and answer by exit status or with the printed text. The
 * later tests cover finding tools on PATH or elsewhere and asking about running processes.
 */
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "base/CommandRunner.h"
#include "base/Diagnostics.h"
#include "support/TestSupport.h"
#include "util/FileUtilities.h"
#include "util/ProcessUtilities.h"
#include "util/support_tree.h"

using testsupport::TempDir;

TEST(CommandRunner, OutputLosesEveryLineFeedAndTheStatusIsNotLookedAt) {
  // Line feeds inside the text go as well as the last one, so two lines run together as "ab".
  EXPECT_EQ(FileUtilities::executeTerminalCommand(QStringLiteral("/usr/bin/printf"), {QStringLiteral("a\nb\n")}), QStringLiteral("ab"));
  // Neither status 3 nor the text on the error stream shows in the answer; only standard output
  // comes back.
  EXPECT_EQ(FileUtilities::runTerminalCommand(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("echo out; echo err >&2; exit 3")}),
            QStringLiteral("out"));
  // A run without output gives an empty text, which is not the none of a failed run.
  EXPECT_EQ(FileUtilities::runTerminalCommand(QStringLiteral("/bin/true")), QString());
  // Not UTF-8: none.
  EXPECT_EQ(FileUtilities::executeTerminalCommand(QStringLiteral("/usr/bin/printf"), {QStringLiteral("\\377")}), std::nullopt);
}

TEST(CommandRunner, AwkwardFileNamesReachTheToolIntact) {
  TempDir dir;
  // These names hold characters that a shell would split on, expand or run. They must arrive as
  // single, literal arguments.
  const QStringList names = {QStringLiteral("a b.MOV"), QStringLiteral("it's \"q\".MOV"), QStringLiteral("$HOME.MOV"),
                             QStringLiteral("`id`.MOV"), QStringLiteral("line\nbreak.MOV"), QStringLiteral("-n.MOV"),
                             QStringLiteral("; rm -rf x")};
  for (const QString& name : names) {
    ASSERT_TRUE(testsupport::writeFile(dir.file(name), "content of " + name.toUtf8()));
    // The content repeats the name, so getting it back shows that cat opened the right file. The
    // expected text loses its line feed because the output does: "line\nbreak.MOV" comes back as
    // "linebreak.MOV".
    EXPECT_EQ(FileUtilities::executeTerminalCommand(QStringLiteral("/bin/cat"), {QStringLiteral("--"), dir.file(name)}),
              QString(QStringLiteral("content of ") + name).remove(QLatin1Char('\n')))
        << qPrintable(name);
  }
}

TEST(CommandRunner, MissingHangingAndUnstartableToolsGiveNoneAndALogLine) {
  TempDir dir;
  DiagnosticsCapture capture;
  EXPECT_EQ(FileUtilities::executeTerminalCommand(dir.file(QStringLiteral("no-such-tool"))), std::nullopt);
  EXPECT_TRUE(capture.contains(QStringLiteral("no tool at ") + dir.file(QStringLiteral("no-such-tool"))));
  EXPECT_FALSE(FileUtilities::terminalCommandPathIsAvailable(dir.file(QStringLiteral("no-such-tool"))));
  EXPECT_TRUE(FileUtilities::terminalCommandPathIsAvailable(QStringLiteral("/bin/sh")));

  testsupport::writeFile(dir.file(QStringLiteral("not-executable")), "#!/bin/sh\necho hi\n");
  EXPECT_EQ(FileUtilities::executeTerminalCommand(dir.file(QStringLiteral("not-executable"))), std::nullopt);
  EXPECT_TRUE(capture.contains(QStringLiteral("Ex")));

  // Emptied so that the message checked below can only come from the run that times out.
  capture.clear();
  QElapsedTimer timer;
  timer.start();
  // The limit is 300 ms against a sleep of 30 s. The bound of 20 s leaves room for a slow machine
  // but still fails if the call waits for the tool to end by itself.
  EXPECT_EQ(FileUtilities::executeTerminalCommand(QStringLiteral("/bin/sleep"), {QStringLiteral("30")}, 300), std::nullopt);
  EXPECT_LT(timer.elapsed(), 20000);
  EXPECT_TRUE(capture.contains(QStringLiteral("did not finish")));
}

TEST(CommandRunner, ShellLinesSucceedExactlyOnStatusZero) {
  DiagnosticsCapture capture;
  // Despite its name the function takes a shell line, and yes means exit status 0.
  EXPECT_TRUE(FileUtilities::runAppleScriptCommand(QStringLiteral("test 1 = 1")));
  EXPECT_FALSE(FileUtilities::runAppleScriptCommand(QStringLiteral("echo broken >&2; exit 3")));
  EXPECT_TRUE(capture.contains(QStringLiteral("status 3: broken")));
  EXPECT_FALSE(FileUtilities::runAppleScriptCommand(QStringLiteral("true && false")));

  // Only the last line feed is dropped here, whereas executeTerminalCommand removes them all.
  EXPECT_EQ(ProcessUtilities::runTerminalCommandAndReturnResult(QStringLiteral("echo one; echo two")), QStringLiteral("one\ntwo"));
  // When the command fails, its error text is the answer; if it printed none, a sentence with the
  // status takes its place, as for exit 4.
  EXPECT_EQ(ProcessUtilities::runTerminalCommandAndReturnResult(QStringLiteral("echo oops >&2; exit 2")), QStringLiteral("oops"));
  EXPECT_EQ(ProcessUtilities::runTerminalCommandAndReturnResult(QStringLiteral("exit 4")),
            QStringLiteral("The command exited with status 4."));
}

TEST(ToolLocator, FindsChecksumToolsOnPathThenThroughWhereis) {
  FENLO_REQUIRE_TOOL(QStringLiteral("md5sum"));
  EXPECT_EQ(FileUtilities::pathForTerminalCommand(QStringLiteral("md5sum")), CommandRunner::findExecutable(QStringLiteral("md5sum")));
  EXPECT_EQ(FileUtilities::pathForTerminalCommand(QStringLiteral("fenlo-no-such-tool")), std::nullopt);
  // "-b" is a switch of whereis, so a name of this form must not be taken as an option and must
  // give none.
  EXPECT_EQ(FileUtilities::pathForTerminalCommand(QStringLiteral("-b")), std::nullopt);

  const FileUtilities utility = FileUtilities::fileUtility();
  EXPECT_EQ(utility.md5Path(), CommandRunner::findExecutable(QStringLiteral("md5sum")));
  EXPECT_EQ(utility.crc32Path(), CommandRunner::findExecutable(QStringLiteral("cksum")));

  // With nothing on PATH the locator still knows the standard places.
  TempDir empty;
  const QByteArray path = qgetenv("PATH");
  // With PATH unset, lookups such as execvp use a default path; an existing but empty folder
  // offers no tool at all.
  qputenv("PATH", empty.path().toLocal8Bit());
  const QString md5 = FileUtilities::commandPathForMD5Checksum();
  const QString crc = FileUtilities::commandPathForCRC32BitChecksum();
  // The environment belongs to the whole process, so PATH is put back before the checks and later
  // tests still find their tools.
  qputenv("PATH", path);
  // Only the end is compared, because the folder differs between systems.
  EXPECT_TRUE(md5.endsWith(QLatin1String("/md5sum"))) << qPrintable(md5);
  EXPECT_TRUE(crc.endsWith(QLatin1String("/cksum"))) << qPrintable(crc);
}

TEST(Processes, ProcessStatusTool) {
  FENLO_REQUIRE_TOOL(QStringLiteral("ps"));
  const QString self = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
  EXPECT_TRUE(ProcessUtilities::processIsRunningWithId(getpid(), self));
  // A live id is not enough: the name has to match too, so an id since reused by another program
  // answers no.
  EXPECT_FALSE(ProcessUtilities::processIsRunningWithId(getpid(), QStringLiteral("fenlo-not-this-name")));
  EXPECT_FALSE(ProcessUtilities::processIsRunningWithId(0, self));
  // ps prints its header even when no process has the id. A search through the whole output would
  // find "PID" there and wrongly answer yes.
  EXPECT_FALSE(ProcessUtilities::processIsRunningWithId(999999999, QStringLiteral("PID")));
  const std::optional<QStringList> all = ProcessUtilities::allRunningProcesses();
  ASSERT_TRUE(all.has_value());
  // The header row is among the returned entries; joining them lets one search cover the list.
  EXPECT_TRUE(all->join(QStringLiteral("??")).contains(QStringLiteral("PID")));
}
