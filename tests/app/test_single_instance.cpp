// One Fenlo per user session: real fenlo processes on the session bus and X
// server the test runner started, sharing one settings file as one user's
// programs do.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>

#include "support_app.h"

using apptest::makeClip;
using apptest::waitUntil;

namespace {

struct Session {
  testsupport::TempDir dir;
  QString home = dir.file("home");
  QString settings = dir.file("home/Fenlo.json");

  // A fenlo started in `workingFolder` with `arguments`.
  std::unique_ptr<QProcess> start(const QStringList& arguments, const QString& workingFolder) {
    QProcessEnvironment environment = apptest::fenloEnvironment(home, settings);
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setWorkingDirectory(workingFolder);
    process->start(apptest::buildDir() + "/fenlo", arguments);
    process->waitForStarted(10000);
    return process;
  }

  QStringList libraryRoots() const {
    QFile file(settings);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QVariantMap library =
        QJsonDocument::fromJson(file.readAll()).object().toVariantMap().value("FenloMovieGroups").toMap();
    QStringList roots;
    for (const QVariant& group : library) roots.append(group.toMap().value("rootPath").toString());
    roots.sort();
    return roots;
  }
};

bool finished(QProcess& process) { return process.state() == QProcess::NotRunning; }

bool serviceHasOwner() {
  QProcess query;
  query.start("dbus-send", {"--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                            "org.freedesktop.DBus.NameHasOwner", "string:com.brenlow.FenloServer"});
  query.waitForFinished(10000);
  return query.readAllStandardOutput().contains("boolean true");
}

void stop(QProcess& process) {
  process.terminate();
  if (!process.waitForFinished(30000)) process.kill();
  process.waitForFinished();
}

#define REQUIRE_SESSION()                                                                          \
  do {                                                                                             \
    FENLO_REQUIRE_TOOL("ffmpeg");                                                                  \
    FENLO_REQUIRE_TOOL("dbus-send");                                                               \
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") || qEnvironmentVariableIsEmpty("DISPLAY")) \
      GTEST_SKIP() << "needs the session bus and X server of scripts/run-tests";                   \
    if (!QFileInfo(apptest::buildDir() + "/fenlo").isExecutable()) GTEST_SKIP() << "fenlo is not built"; \
    ASSERT_FALSE(serviceHasOwner()) << "another program owns the companion service";              \
  } while (false)

}  // namespace

// A second start hands its paths (relative ones resolved in its own working
// folder) to the running Fenlo and ends with status 0; with no paths it ends
// the same way. The running one imports them into the one library.
TEST(SingleInstanceTest, SecondStartHandsItsPathsToTheRunningOne) {
  REQUIRE_SESSION();
  Session session;
  const QString card0 = session.dir.file("card0");
  const QString card1 = session.dir.file("cards/card1");
  ASSERT_TRUE(makeClip(card0 + "/zero.mov"));
  ASSERT_TRUE(makeClip(card1 + "/one.mov"));
  // A clip file is handed over as a drop of it would be; a FIFO is not.
  const QString loose = session.dir.file("cards/loose/two.mov");
  ASSERT_TRUE(makeClip(loose));
  ASSERT_EQ(::mkfifo(QFile::encodeName(session.dir.file("cards/pipe.mov")).constData(), 0600), 0);

  std::unique_ptr<QProcess> first = session.start({card0}, session.dir.path());
  ASSERT_TRUE(waitUntil([&] { return session.libraryRoots() == QStringList{card0}; }, 60000))
      << first->readAll().constData();
  ASSERT_TRUE(serviceHasOwner());

  struct Case {
    QStringList arguments;
    QStringList rootsAfter;
    int exitCode;
  };
  const Case cases[] = {
      {{"card1"}, {card0, card1}, 0},
      {{}, {card0, card1}, 0},
      {{"loose/two.mov"}, {card0, card1, loose}, 0},
      {{"pipe.mov"}, {card0, card1, loose}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    std::unique_ptr<QProcess> second = session.start(c.arguments, session.dir.file("cards"));
    ASSERT_TRUE(waitUntil([&] { return finished(*second); }, 60000));
    const QByteArray output = second->readAll();
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), c.exitCode) << output.constData();
    EXPECT_FALSE(output.contains("Vended")) << output.constData();
    EXPECT_TRUE(waitUntil([&] { return session.libraryRoots() == c.rootsAfter; }, 60000))
        << session.libraryRoots().join(' ').toStdString();
    EXPECT_EQ(first->state(), QProcess::Running);
  }

  // The groups stay in the settings file once the running one has quit.
  stop(*first);
  EXPECT_EQ(session.libraryRoots(), (QStringList{card0, card1, loose}));
  EXPECT_FALSE(serviceHasOwner());
}

// Two starts at the same moment: the bus gives the name to one of them, the
// other hands its path over and ends; both paths land in the one library.
TEST(SingleInstanceTest, TwoStartsAtOnceLeaveOneRunningWithBothPaths) {
  REQUIRE_SESSION();
  Session session;
  const QString card0 = session.dir.file("card0");
  const QString card1 = session.dir.file("card1");
  ASSERT_TRUE(makeClip(card0 + "/zero.mov"));
  ASSERT_TRUE(makeClip(card1 + "/one.mov"));

  std::unique_ptr<QProcess> a = session.start({card0}, session.dir.path());
  std::unique_ptr<QProcess> b = session.start({card1}, session.dir.path());
  ASSERT_TRUE(waitUntil([&] { return finished(*a) || finished(*b); }, 60000));
  QProcess& ended = finished(*a) ? *a : *b;
  QProcess& running = finished(*a) ? *b : *a;
  EXPECT_EQ(ended.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(ended.exitCode(), 0) << ended.readAll().constData();
  EXPECT_TRUE(waitUntil([&] { return session.libraryRoots() == QStringList{card0, card1}; }, 60000))
      << session.libraryRoots().join(' ').toStdString();
  EXPECT_EQ(running.state(), QProcess::Running);
  stop(running);
  EXPECT_EQ(session.libraryRoots(), (QStringList{card0, card1}));
}
