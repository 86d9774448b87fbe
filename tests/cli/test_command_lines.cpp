// Every Fenlo program as a user types it: --help and --version answer on
// standard output with status 0 (the window programs without a display),
// an unknown option is a usage error with status 2.

#include <QFileInfo>

#include <gtest/gtest.h>

#include "base/CommandRunner.h"
#include "support/TestSupport.h"

namespace {

struct Program {
  const char* name;
  const char* where;      // below the build tree
  const char* usageLine;  // the first line of the help
  bool window;
};

const Program kPrograms[] = {
    {"fenlo-probe", "/src/cli/fenlo-probe", "usage: fenlo-probe [--no-recursive] [--format json|table|csv] PATH...\n",
     false},
    {"fenlo-offload", "/src/cli/fenlo-offload",
     "usage: fenlo-offload [--hash xxh64|md5|sha1] [--name NAME] [--verify-only] SOURCE DEST...\n", false},
    {"fenlo", "/fenlo", "usage: fenlo [PATH...]\n", true},
    {"fenlo-player", "/fenlo-player", "usage: FENLO_CONTROLLER_BUS_NAME=BUSNAME fenlo-player NAME\n", true},
};

// The program run with no display and no bus to reach; the window programs
// get the offscreen platform when asked to, for the errors found once the
// toolkit has taken its own options.
CommandResult run(const QString& program, const QStringList& arguments, bool offscreen = false) {
  QStringList line{QStringLiteral("-u"),
                   QStringLiteral("DISPLAY"),
                   QStringLiteral("-u"),
                   QStringLiteral("WAYLAND_DISPLAY"),
                   QStringLiteral("-u"),
                   QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QStringLiteral("-u"),
                   QStringLiteral("FENLO_CONTROLLER_BUS_NAME"),
                   offscreen ? QStringLiteral("QT_QPA_PLATFORM=offscreen") : QStringLiteral("QT_QPA_PLATFORM=xcb"),
                   program};
  return testsupport::runOffMainThread(QStringLiteral("env"), line + arguments);
}

}  // namespace

TEST(CommandLinesTest, HelpVersionAndUnknownOptionsOnEveryProgram) {
  int built = 0;
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.name);
    const QString path = testsupport::binaryDir() + QString::fromLatin1(program.where);
    if (!QFileInfo(path).isExecutable()) continue;  // the core-only trees build no window
    ++built;
    for (const QString& help : {QStringLiteral("--help"), QStringLiteral("-h")}) {
      const CommandResult result = run(path, {help});
      EXPECT_EQ(result.exitCode, 0) << result.standardError.constData();
      EXPECT_TRUE(result.standardOutput.startsWith(program.usageLine)) << result.standardOutput.constData();
      EXPECT_TRUE(result.standardOutput.contains("--version")) << "the full help, not the usage alone";
      EXPECT_TRUE(result.standardError.isEmpty()) << result.standardError.constData();
    }
    const CommandResult version = run(path, {QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.standardOutput, QByteArray(program.name) + " " FENLO_VERSION "\n");

    const CommandResult unknown = run(path, {QStringLiteral("--bogus"), QStringLiteral("x")}, program.window);
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_TRUE(
        unknown.standardError.contains(QByteArray(program.name) + ": unknown option: --bogus\n" + program.usageLine))
        << unknown.standardError.constData();
    EXPECT_TRUE(unknown.standardOutput.isEmpty());
  }
  EXPECT_GE(built, 2);
}

// fenlo-player is started by Fenlo with one name and the controller's bus
// name in its environment; anything else is a usage error, said as such.
TEST(CommandLinesTest, ThePlayerSaysWhatItNeeds) {
  const QString player = testsupport::binaryDir() + QStringLiteral("/fenlo-player");
  if (!QFileInfo(player).isExecutable()) GTEST_SKIP() << "fenlo-player is not built";
  struct Case {
    QStringList arguments;
    const char* said;
  } cases[] = {
      {{}, "fenlo-player: one NAME is needed\n"},
      {{QStringLiteral("a"), QStringLiteral("b")}, "fenlo-player: one NAME is needed\n"},
      {{QStringLiteral("Fenlo Player0")}, "fenlo-player: FENLO_CONTROLLER_BUS_NAME is not set\n"},
  };
  for (const Case& c : cases) {
    const CommandResult result = run(player, c.arguments, true);
    EXPECT_EQ(result.exitCode, 2) << qPrintable(c.arguments.join(' '));
    EXPECT_TRUE(result.standardError.contains(c.said)) << result.standardError.constData();
  }
}
