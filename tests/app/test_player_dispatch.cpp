// Clip dispatch end to end: the controller in this process, real fenlo-player
// processes on the test script's session bus, clips of generated cards.
#include <QAction>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QProcess>
#include <QImage>
#include <QRect>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

#include "app/FenloMainWindow.h"
#include "app/PlayerDispatch.h"
#include "colour/CaptureEncoding.h"
#include "colour/ViewTransform.h"
#include "library/FenloPreferences.h"
#include "player/BRNHDMovieController.h"
#include "player/BRNQTVideoWindowController.h"
#include "player/PlayerBusName.h"
#include "ui/ClipTableView.h"
#include "ui/ThumbnailCollectionView.h"
#include "support_app.h"

using apptest::playerState;
using apptest::waitUntil;
using Player = PlayerDispatch::Player;

namespace {

// Instrumented builds start and load in fenlo-player many times slower:
// each launch attempt and each call that waits for it waits as much longer.
constexpr int kSlowdown = apptest::kInstrumentedSlowdown;
constexpr int kLaunchWaitMs = 2000 * kSlowdown;
constexpr int kCallTimeoutMs = 1000 * kSlowdown;

std::string describe(const QVariantMap& state) {
  QStringList parts;
  for (auto it = state.cbegin(); it != state.cend(); ++it) parts.append(it.key() + "=" + it.value().toString());
  return parts.join(' ').toStdString();
}

bool nameOnBus(const QString& name) {
  return QDBusConnection::sessionBus().interface()->isServiceRegistered(name).value();
}

QAction* menuItem(FenloController& controller, const char* name) {
  QAction* action = controller.windowMain()->findChild<QAction*>(QString::fromLatin1(name));
  EXPECT_NE(action, nullptr) << name;
  return action;
}

bool processAlive(qint64 pid) { return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0; }

class PlayerDispatchBusTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    cards_ = new testsupport::TempDir();
    QString why;
    if (!apptest::runFixture("cards_p2_sony.py", {cards_->path()}, &why)) cardsError_ = why;
  }
  static void TearDownTestSuite() {
    delete cards_;
    cards_ = nullptr;
  }

  void SetUp() override {
    if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "the player windows need the X server";
    if (!cardsError_.isEmpty()) GTEST_SKIP() << qPrintable(cardsError_);
    home.playerLaunchWaitMs = kLaunchWaitMs;
    home.playerCallTimeoutMs = kCallTimeoutMs;
  }

  // A stand-in player that writes "PID NAME" of each start into `log` and
  // never registers on the bus; "" when it cannot be written.
  QString neverRegisteringPlayer(const QString& log) {
    const QString standIn = home.root.file("standin.sh");
    const QByteArray script = QStringLiteral("#!/bin/sh\necho \"$$ $1\" >> '%1'\nexec sleep 60\n").arg(log).toUtf8();
    if (!testsupport::writeFile(standIn, script)) return {};
    QFile::setPermissions(standIn, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return standIn;
  }

  // The card of a family from the fixture's manifest.
  static QJsonObject card(const QString& family) {
    const QJsonObject manifest =
        QJsonDocument::fromJson(testsupport::readFile(cards_->file("manifest.json"))).object();
    for (const QJsonValue& card : manifest.value("cards").toArray())
      if (card.toObject().value("family").toString() == family) return card.toObject();
    return {};
  }
  static QJsonObject clip(const QString& family, int index) {
    return card(family).value("clips").toArray().at(index).toObject();
  }

  // The controller with `player` as its separate player and a card's group on show.
  FenloController& start(const QString& player, const QString& family) {
    QFile::link(player, home.bundle + "/fenlo-player");
    FenloController& controller = home.start(60000);
    const QString root = card(family).value("root").toString();
    controller.createGroupForItemAtPath(root, false);
    for (const auto& group : controller.movieGroups())
      if (group->rootPath() == root) controller.loadMovieGroup(group);
    return controller;
  }
  static qint64 indexOf(FenloController& controller, const QJsonObject& clip) {
    const MovieThumbnailList items = controller.thumbnailItems();
    for (qsizetype i = 0; i < items.size(); ++i)
      if (items.at(i)->movieFilePath() == clip.value("path").toString()) return i;
    return -1;
  }
  static QString realPlayer() { return apptest::buildDir() + "/fenlo-player"; }
  // Loads a clip into the separate player and waits until it shows it.
  static QVariantMap loadAndWait(FenloController& controller, const QJsonObject& clip) {
    controller.loadMovieAtIndex(indexOf(controller, clip));
    QVariantMap state;
    waitUntil([&] {
      PlayerDispatch* dispatch = controller.playerDispatch();
      if (!dispatch->canCommunicateWithDistributedPlayer()) return false;
      state = playerState(dispatch->playerBusName());
      return state.value("startTimecode") == clip.value("startTimecode").toString() &&
             state.value("window").toBool() && state.value("duration").toDouble() > 0.0;
    });
    return state;
  }

  apptest::AppHome home;
  static testsupport::TempDir* cards_;
  static QString cardsError_;
};

testsupport::TempDir* PlayerDispatchBusTest::cards_ = nullptr;
QString PlayerDispatchBusTest::cardsError_;

}  // namespace

TEST(PlayerDispatchTest, StartFrameCountUsesTheClipsDropFlagAndBusNameTheControllersPid) {
  struct Case {
    const char* timecode;
    double rate;
    bool drop;
    int32_t frames;
  };
  // 59.94 drops four numbers a minute, not two.
  for (const Case& c : {Case{"01:00:00;00", 29.97, true, 107892}, Case{"01:00:00:00", 29.97, false, 108000},
                        Case{"01:00:00:00", 25.0, false, 90000}, Case{"01:00:00;00", 59.94, true, 215784}}) {
    ClipPlan request;
    request.startTimecode = c.timecode;
    request.frameRate = c.rate;
    request.dropFrame = c.drop;
    EXPECT_EQ(PlayerDispatch::startFrameCount(request), c.frames) << c.timecode;
  }
  EXPECT_EQ(PlayerBusName::busNameForPlayer("Fenlo Player0", 1234), "com.brenlow.FenloPlayer0Pid1234");
  EXPECT_EQ(PlayerBusName::busNameForRegisteredName("Fenlo Player12"), "com.brenlow.FenloPlayer12");
}

// Keys of the movie controller window come back to it as its commands,
// matched on Qt key codes; other keys and keys without text do nothing.
TEST(PlayerDispatchTest, MovieControllerKeysGoBackToTheSender) {
  testsupport::TempDir home;
  UserDefaults store(home.file("Fenlo.json"));
  PlayerDispatch dispatch(store, PlayerDispatch::Options());
  BRNHDMovieController window;
  QStringList sent;
  QObject::connect(&window, &BRNHDMovieController::transportActionRequested, [&](const QString& action) { sent.append(action); });
  const struct {
    int key;
    const char* text;
    QString action;
  } cases[] = {{Qt::Key_Space, " ", "togglePlayState"},     {Qt::Key_Up, "", "jumpToBeginning"},
               {Qt::Key_Down, "", "jumpToEnd"},             {Qt::Key_Left, "", "stepToPreviousFrame"},
               {Qt::Key_Right, "", "stepToNextFrame"},      {Qt::Key_J, "j", "shuttleReverse"},
               {Qt::Key_K, "k", "setPlaybackRate:0"},       {Qt::Key_L, "L", "shuttleForward"},
               {Qt::Key_X, "x", QString()},                 {0, "", QString()}};
  for (const auto& c : cases) {
    sent.clear();
    QKeyEvent event(QEvent::KeyPress, c.key, Qt::NoModifier, QString::fromLatin1(c.text));
    dispatch.playerKeyPressed(&event, &window);
    EXPECT_EQ(sent, c.action.isEmpty() ? QStringList() : QStringList{c.action}) << c.key;
  }
}

TEST_F(PlayerDispatchBusTest, IndexOutsideTheListLoadsNothing) {
  FenloController& controller = start(realPlayer(), "xdcamex");
  for (qint64 index : {qint64(-1), qint64(controller.thumbnailItems().size()), qint64(1) << 40})
    controller.loadMovieAtIndex(index);
  EXPECT_EQ(controller.playerDispatch()->launchCounter(), 0);
  EXPECT_EQ(controller.playerDispatch()->playerInUse(), Player::None);
}

// A P2 clip plays in the window of this process; no player starts for it.
TEST_F(PlayerDispatchBusTest, P2ClipPlaysInProcess) {
  FenloController& controller = start(realPlayer(), "p2");
  const qint64 index = indexOf(controller, clip("p2", 1));
  ASSERT_GE(index, 0);
  controller.loadMovieAtIndex(index);
  PlayerDispatch* dispatch = controller.playerDispatch();
  EXPECT_EQ(dispatch->playerInUse(), Player::InProcess);
  EXPECT_TRUE(dispatch->videoWindowController()->playerWindow()->isVisible());
  EXPECT_EQ(dispatch->videoWindowController()->tcUtility().labelAtFrame(0), clip("p2", 1).value("startTimecode").toString());
  EXPECT_EQ(dispatch->launchCounter(), 0);
  EXPECT_FALSE(dispatch->isLaunching());
  // Commands reach the window in use.
  menuItem(controller, "actionPausePlayback")->trigger();
  EXPECT_EQ(dispatch->videoWindowController()->currentPlaybackState(), BRNQTVideoWindowController::Paused);
}

// A P2 clip that the window of this process cannot play, refused at its
// open or given up on by the engine afterwards, plays in fenlo-player with
// its sound files.
TEST_F(PlayerDispatchBusTest, P2ClipTheWindowCannotPlayPlaysInTheSeparatePlayer) {
  const QJsonObject p2 = clip("p2", 1);
  QStringList soundFiles;
  for (const QJsonValue& file : p2.value("audioFiles").toArray()) soundFiles.append(file.toString());
  ASSERT_FALSE(soundFiles.isEmpty());
  for (const bool atOpen : {true, false}) {
    SCOPED_TRACE(atOpen ? "refused at its open" : "given up on after its open");
    UserDefaults store(home.root.file(atOpen ? "refused.json" : "failed.json"));
    FenloPreferences::registerDefaultFenloPreferences(store);
    PlayerDispatch::Options options;
    options.playerExecutable = realPlayer();
    options.launchWaitMs = kLaunchWaitMs;
    options.callTimeoutMs = kCallTimeoutMs;
    QStringList tried;
    // Stands in for an engine of this process that cannot take the clip.
    options.openInProcess = [&](BRNQTVideoWindowController& window, const ClipPlan& plan) {
      const QString path = plan.path;
      tried.append(path);
      if (atOpen) return false;
      const bool opened = window.load(plan);
      QTimer::singleShot(0, &window, [&window, path] { Q_EMIT window.movieFailed(path, "no OpenGL"); });
      return opened;
    };
    PlayerDispatch dispatch(store, options);
    dispatch.loadClipAtPath(p2.value("path").toString());
    QVariantMap state;
    ASSERT_TRUE(waitUntil([&] {
      if (!dispatch.canCommunicateWithDistributedPlayer()) return false;
      state = playerState(dispatch.playerBusName());
      return state.value("path") == p2.value("path").toString() && state.value("duration").toDouble() > 0.0 &&
             !state.value("soundFiles").toStringList().isEmpty();
    })) << describe(state);
    EXPECT_EQ(tried, QStringList{p2.value("path").toString()});
    EXPECT_EQ(dispatch.playerInUse(), Player::Separate);
    EXPECT_EQ(state.value("soundFiles").toStringList(), soundFiles);
    EXPECT_EQ(state.value("startTimecode").toString(), p2.value("startTimecode").toString());
    dispatch.killCommunication();
  }
}

// An XDCAM EX clip starts fenlo-player; a second load asked during the
// launch is the one that plays; a later load uses the same player.
TEST_F(PlayerDispatchBusTest, SeparatePlayerTakesClipsAndTheMenuCommands) {
  FenloController& controller = start(realPlayer(), "xdcamex");
  PlayerDispatch* dispatch = controller.playerDispatch();
  const QJsonObject drop = clip("xdcamex", 0);     // 16:37:01;17 at 29.97 drop frame
  const QJsonObject nonDrop = clip("xdcamex", 2);  // 10:10:00:00 at 25
  controller.loadMovieAtIndex(indexOf(controller, nonDrop));
  ASSERT_TRUE(dispatch->isLaunching());
  QVariantMap state = loadAndWait(controller, drop);
  ASSERT_EQ(state.value("startTimecode").toString(), "16:37:01;17");
  // The clip's metadata, read after its load went out, follows it.
  EXPECT_TRUE(waitUntil([&] { return playerState(dispatch->playerBusName()).value("metadataRows").toInt() > 0; }));
  EXPECT_EQ(state.value("frameOffset").toInt(), ((16 * 60 + 37) * 60 + 1) * 30 + 17 - 2 * (16 * 60 + 37 - (16 * 6 + 3)));
  EXPECT_EQ(dispatch->launchCounter(), 1);
  EXPECT_EQ(dispatch->playerInUse(), Player::Separate);
  const QString busName = dispatch->playerBusName();
  EXPECT_EQ(busName, PlayerBusName::busNameForPlayer("Fenlo Player0", QCoreApplication::applicationPid()));

  // The player says when the load's first frame is on screen.
  QSignalSpy shown(dispatch, &PlayerDispatch::firstFrameShown);
  state = loadAndWait(controller, nonDrop);
  EXPECT_TRUE(waitUntil([&] {
    for (const QList<QVariant>& arguments : shown)
      if (arguments.value(0).toString() == nonDrop.value("path").toString()) return true;
    return false;
  }));
  EXPECT_EQ(state.value("frameOffset").toInt(), (10 * 3600 + 10 * 60) * 25);
  // Loaded, in front, then played, as in the window of this process.
  EXPECT_TRUE(waitUntil([&] { return playerState(dispatch->playerBusName()).value("state").toUInt() == 0; }))
      << describe(playerState(dispatch->playerBusName()));
  // The player labels its frames from the start timecode it was sent.
  menuItem(controller, "actionSeekToStart")->trigger();
  EXPECT_TRUE(waitUntil([&] {
    state = playerState(dispatch->playerBusName());
    return state.value("state").toUInt() == 1 && state.value("frame").toLongLong() == 0;
  }));
  EXPECT_EQ(state.value("timecode").toString(), "10:10:00:00") << describe(state);
  EXPECT_EQ(dispatch->launchCounter(), 1);
  EXPECT_EQ(dispatch->playerBusName(), busName);

  // Each menu item, and what the player shows afterwards.
  const auto item = [&](const char* name) { return menuItem(controller, name); };
  const qlonglong last = playerState(busName).value("lastFrame").toLongLong();
  struct Step {
    QAction* item;
    std::function<bool(const QVariantMap&)> shows;
    const char* what;
  };
  const bool timecodeShown = playerState(busName).value("timecodePanel").toBool();
  const bool controlsShown = playerState(busName).value("controls").toBool();
  const Step steps[] = {
      {item("actionSeekToEnd"), [&](const QVariantMap& s) { return s.value("frame").toLongLong() == last; }, "end"},
      {item("actionSeekToStart"), [](const QVariantMap& s) { return s.value("frame").toLongLong() == 0; }, "start"},
      {item("actionStepForward"), [](const QVariantMap& s) { return s.value("frame").toLongLong() == 1; }, "step forward"},
      {item("actionStepBackward"), [](const QVariantMap& s) { return s.value("frame").toLongLong() == 0; }, "step back"},
      {item("actionPlayPause"), [](const QVariantMap& s) { return s.value("state").toUInt() == 0; }, "play"},
      {item("actionPausePlayback"), [](const QVariantMap& s) { return s.value("state").toUInt() == 1; }, "pause"},
      {item("actionShuttleForward"), [](const QVariantMap& s) { return s.value("rate").toDouble() > 1.0; }, "shuttle"},
      {item("actionPausePlayback"), [](const QVariantMap& s) { return s.value("state").toUInt() == 1; }, "pause again"},
      {item("actionSeekToEnd"), [&](const QVariantMap& s) { return s.value("frame").toLongLong() == last; }, "end again"},
      {item("actionShuttleBackward"), [](const QVariantMap& s) { return s.value("rate").toDouble() < 0.0 || s.value("frame").toLongLong() < 5; }, "shuttle back"},
      {item("menuDoubleSize"), [](const QVariantMap& s) { return s.value("scale").toDouble() == 2.0; }, "double size"},
      {item("menuHalfSize"), [](const QVariantMap& s) { return s.value("scale").toDouble() == 0.5; }, "half size"},
      {item("actionToggleTimecode"), [&](const QVariantMap& s) { return s.value("timecodePanel").toBool() != timecodeShown; }, "timecode panel"},
      {item("actionToggleControls"), [&](const QVariantMap& s) { return s.value("controls").toBool() != controlsShown; }, "controls"},
  };
  for (const Step& step : steps) {
    step.item->trigger();
    EXPECT_TRUE(waitUntil([&] { return step.shows(playerState(busName)); }, 10000))
        << step.what << ": " << describe(playerState(busName));
  }
}

// A player that dies is noticed; the next load starts a new one.
TEST_F(PlayerDispatchBusTest, KilledPlayerIsReplacedOnTheNextLoad) {
  FenloController& controller = start(realPlayer(), "xdcamex");
  PlayerDispatch* dispatch = controller.playerDispatch();
  ASSERT_FALSE(loadAndWait(controller, clip("xdcamex", 0)).isEmpty());
  const qint64 pid = dispatch->playerProcessId();
  ASSERT_GT(pid, 0);
  ::kill(static_cast<pid_t>(pid), SIGKILL);
  ASSERT_TRUE(waitUntil([&] { return !dispatch->canCommunicateWithDistributedPlayer(); }));
  EXPECT_EQ(dispatch->playerInUse(), Player::None);
  ASSERT_FALSE(loadAndWait(controller, clip("xdcamex", 2)).isEmpty());
  EXPECT_EQ(dispatch->launchCounter(), 2);
  EXPECT_NE(dispatch->playerProcessId(), pid);
}

// A player that stops answering is treated as gone after one time-out:
// stopped, forgotten, and the next load starts a new one.
TEST_F(PlayerDispatchBusTest, HungPlayerIsStoppedAfterOneTimeOut) {
  FenloController& controller = start(realPlayer(), "xdcamex");
  PlayerDispatch* dispatch = controller.playerDispatch();
  ASSERT_FALSE(loadAndWait(controller, clip("xdcamex", 0)).isEmpty());
  const qint64 pid = dispatch->playerProcessId();
  ::kill(static_cast<pid_t>(pid), SIGSTOP);  // keeps its bus name, answers nothing
  menuItem(controller, "actionPlayPause")->trigger();
  EXPECT_EQ(dispatch->playerInUse(), Player::Separate) << "the command did not wait for an answer";
  ASSERT_TRUE(waitUntil([&] { return !dispatch->canCommunicateWithDistributedPlayer(); }));
  EXPECT_TRUE(waitUntil([&] { return !processAlive(pid); }));
  ASSERT_FALSE(loadAndWait(controller, clip("xdcamex", 2)).isEmpty());
  EXPECT_EQ(dispatch->launchCounter(), 2);
}

// Only the controller drives its player; quitting tells the player to end.
TEST_F(PlayerDispatchBusTest, ForeignCallerIsRefusedAndQuitEndsThePlayer) {
  FENLO_REQUIRE_TOOL("gdbus");
  FenloController& controller = start(realPlayer(), "xdcamex");
  PlayerDispatch* dispatch = controller.playerDispatch();
  ASSERT_FALSE(loadAndWait(controller, clip("xdcamex", 0)).isEmpty());
  const QString busName = dispatch->playerBusName();
  menuItem(controller, "actionPausePlayback")->trigger();
  ASSERT_TRUE(waitUntil([&] { return playerState(busName).value("state").toUInt() == 1; }));
  QProcess foreign;
  foreign.setProcessChannelMode(QProcess::MergedChannels);
  foreign.start("gdbus", {"call", "--session", "--dest", busName, "--object-path", "/", "--method",
                          PlayerBusName::kInterface + ".executePlaybackCommand", "0"});
  ASSERT_TRUE(waitUntil([&] { return foreign.state() == QProcess::NotRunning; }));
  EXPECT_NE(foreign.exitCode(), 0);
  EXPECT_TRUE(foreign.readAll().contains("org.freedesktop.DBus.Error.AccessDenied"));
  EXPECT_EQ(playerState(busName).value("state").toUInt(), 1u) << "the refused command did not play";

  const qint64 pid = dispatch->playerProcessId();
  controller.killCommunication();
  EXPECT_FALSE(controller.canCommunicateWithDistributedPlayer());
  // The player ends by itself: nothing here stops its process.
  EXPECT_TRUE(waitUntil([&] { return !nameOnBus(busName) && !processAlive(pid); }));
}

// A player that never registers: five attempts under five names, each
// stopped, then one alert; the window keeps serving meanwhile and a second
// load during the launch starts no second launch.
TEST_F(PlayerDispatchBusTest, PlayerThatNeverRegistersGivesOneAlertAfterFiveAttempts) {
  const QString log = home.root.file("standin.log");
  const QString standIn = neverRegisteringPlayer(log);
  ASSERT_FALSE(standIn.isEmpty());
  home.playerLaunchWaitMs = 300;
  FenloController& controller = start(standIn, "xdcamex");
  int ticks = 0;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
  tick.start(10);
  controller.loadMovieAtIndex(indexOf(controller, clip("xdcamex", 0)));
  controller.loadMovieAtIndex(indexOf(controller, clip("xdcamex", 2)));
  ASSERT_TRUE(waitUntil([&] { return !home.alerts.isEmpty(); }, 60000));
  EXPECT_EQ(home.alerts, QStringList{PlayerDispatch::kLaunchFailedTitle + "|" + PlayerDispatch::kLaunchFailedMessage});
  EXPECT_GT(ticks, 5) << "the main thread kept serving during the launch";
  const QStringList lines = QString::fromUtf8(testsupport::readFile(log)).split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), PlayerDispatch::kLaunchAttempts);
  for (int i = 0; i < lines.size(); ++i) {
    EXPECT_TRUE(lines.at(i).endsWith(QStringLiteral(" Fenlo Player%1").arg(i))) << lines.at(i).toStdString();
    EXPECT_FALSE(processAlive(lines.at(i).section(' ', 0, 0).toLongLong())) << lines.at(i).toStdString();
  }
  EXPECT_FALSE(controller.playerDispatch()->isLaunching());
  EXPECT_EQ(controller.playerDispatch()->launchCounter(), 5);
}

// Started ahead of any choice (as when the window opens), the player
// takes the first choice without a second launch; a start ahead that gives
// up tells no one, and the next choice launches again (and tells the user
// when that fails too).
TEST_F(PlayerDispatchBusTest, PlayerStartedAheadTakesTheFirstChoice) {
  FenloController& controller = start(realPlayer(), "xdcamex");
  PlayerDispatch* dispatch = controller.playerDispatch();
  dispatch->startSeparatePlayerAhead();
  ASSERT_TRUE(waitUntil([&] { return dispatch->canCommunicateWithDistributedPlayer(); }));
  dispatch->startSeparatePlayerAhead();  // running: nothing more
  EXPECT_EQ(dispatch->launchCounter(), 1);
  EXPECT_FALSE(playerState(dispatch->playerBusName()).value("window").toBool()) << "no window before a clip";
  const QJsonObject chosen = clip("xdcamex", 2);
  const QVariantMap state = loadAndWait(controller, chosen);
  EXPECT_EQ(state.value("startTimecode").toString(), chosen.value("startTimecode").toString()) << describe(state);
  EXPECT_EQ(dispatch->launchCounter(), 1);
  EXPECT_TRUE(home.alerts.isEmpty());
}

// A player that ends by itself after running a while (it crashed) starts
// again ahead of the next choice, which it then takes; one Fenlo ended does
// not, nor one that ends at once again and again.
TEST_F(PlayerDispatchBusTest, APlayerThatEndsByItselfStartsAgainAhead) {
  FenloController& controller = start(realPlayer(), "xdcamex");
  PlayerDispatch* dispatch = controller.playerDispatch();
  dispatch->setStartAgainWhenLost(true, 1000);
  const auto killPlayer = [&] {
    const qint64 pid = dispatch->playerProcessId();
    ASSERT_GT(pid, 0);
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    ASSERT_TRUE(waitUntil([&] { return !dispatch->canCommunicateWithDistributedPlayer(); }, 10000));
  };
  dispatch->startSeparatePlayerAhead();
  ASSERT_TRUE(waitUntil([&] { return dispatch->canCommunicateWithDistributedPlayer(); }));
  // Ended at once after its start: not started again.
  ASSERT_NO_FATAL_FAILURE(killPlayer());
  waitUntil([] { return false; }, 1500);
  EXPECT_EQ(dispatch->launchCounter(), 1);
  EXPECT_FALSE(dispatch->isLaunching());
  dispatch->startSeparatePlayerAhead();
  ASSERT_TRUE(waitUntil([&] { return dispatch->canCommunicateWithDistributedPlayer(); }));
  waitUntil([] { return false; }, 1200);
  ASSERT_NO_FATAL_FAILURE(killPlayer());
  ASSERT_TRUE(waitUntil([&] { return dispatch->canCommunicateWithDistributedPlayer(); }, 10000))
      << "not started again";
  EXPECT_EQ(dispatch->launchCounter(), 3);
  const QJsonObject chosen = clip("xdcamex", 2);
  const QVariantMap state = loadAndWait(controller, chosen);
  EXPECT_EQ(state.value("startTimecode").toString(), chosen.value("startTimecode").toString()) << describe(state);
  EXPECT_EQ(dispatch->launchCounter(), 3);
  // Ended by Fenlo: stays ended.
  waitUntil([] { return false; }, 1200);
  dispatch->killCommunication();
  waitUntil([] { return false; }, 1500);
  EXPECT_FALSE(dispatch->canCommunicateWithDistributedPlayer());
  EXPECT_FALSE(dispatch->isLaunching());
  EXPECT_EQ(dispatch->launchCounter(), 3);
  EXPECT_TRUE(home.alerts.isEmpty());
}

TEST_F(PlayerDispatchBusTest, PlayerStartedAheadThatNeverRegistersTellsNoOne) {
  const QString log = home.root.file("standin.log");
  const QString standIn = neverRegisteringPlayer(log);
  ASSERT_FALSE(standIn.isEmpty());
  home.playerLaunchWaitMs = 300;
  FenloController& controller = start(standIn, "xdcamex");
  PlayerDispatch* dispatch = controller.playerDispatch();
  QSignalSpy failed(dispatch, &PlayerDispatch::launchFailed);
  dispatch->startSeparatePlayerAhead();
  ASSERT_TRUE(dispatch->isLaunching());
  ASSERT_TRUE(waitUntil([&] { return !dispatch->isLaunching(); }, 60000));
  EXPECT_EQ(dispatch->launchCounter(), PlayerDispatch::kLaunchAttempts);
  EXPECT_TRUE(home.alerts.isEmpty());
  EXPECT_EQ(failed.count(), 0);
  // A choice afterwards launches again, and its failure is told once.
  controller.loadMovieAtIndex(indexOf(controller, clip("xdcamex", 0)));
  ASSERT_TRUE(waitUntil([&] { return !home.alerts.isEmpty(); }, 60000));
  EXPECT_EQ(home.alerts, QStringList{PlayerDispatch::kLaunchFailedTitle + "|" + PlayerDispatch::kLaunchFailedMessage});
  EXPECT_EQ(dispatch->launchCounter(), 2 * PlayerDispatch::kLaunchAttempts);
  const QStringList lines = QString::fromUtf8(testsupport::readFile(log)).split('\n', Qt::SkipEmptyParts);
  for (const QString& line : lines) EXPECT_FALSE(processAlive(line.section(' ', 0, 0).toLongLong())) << line.toStdString();
}

namespace {

QRect frameOf(const QVariantMap& state, const char* key) {
  const QStringList v = state.value(QString::fromLatin1(key)).toString().split(' ');
  return v.size() == 4 ? QRect(v[0].toInt(), v[1].toInt(), v[2].toInt(), v[3].toInt()) : QRect();
}

// The X window of fenlo-player's window, found by its title (the clip's
// name) among the top-level windows (the picture's own window inside it is
// not the one to close).
QString playerWindowId(const QString& title) {
  QProcess search;
  search.start("xdotool", {"search", "--maxdepth", "1", "--onlyvisible", "--name", "^" + title + "$"});
  search.waitForFinished(5000);
  return QString::fromLatin1(search.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts).value(0);
}

// A real key press over a window (synthetic events to a window id are ignored).
void pressKeyOver(const QRect& frame, const QString& key) {
  QProcess::execute("xdotool", {"mousemove", QString::number(frame.center().x()), QString::number(frame.center().y())});
  QProcess::execute("xdotool", {"key", key});
}

// Closes a window as a window manager's close button does (WM_DELETE_WINDOW).
bool closeWindowLikeTheUser(const QString& windowId) {
  const char* script = R"(
import ctypes, sys
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
d = x.XOpenDisplay(None)
class Message(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]
class Event(ctypes.Union):
    _fields_ = [("xclient", Message), ("pad", ctypes.c_long * 24)]
e = Event()
e.xclient.type = 33  # ClientMessage
e.xclient.window = int(sys.argv[1])
e.xclient.message_type = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
e.xclient.format = 32
e.xclient.data[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
x.XSendEvent(d, e.xclient.window, 0, 0, ctypes.byref(e))
x.XFlush(d)
)";
  return QProcess::execute("python3", {"-c", QString::fromLatin1(script), windowId}) == 0;
}

}  // namespace

// Fit to Screen, Half Screen and Full Screen work in fenlo-player as in the
// window of this process; Escape leaves full screen; the controls stay
// below the picture at every size.
TEST_F(PlayerDispatchBusTest, SeparatePlayerFitsTheScreenAndEscapeLeavesFullScreen) {
  FENLO_REQUIRE_TOOL("xdotool");
  FenloController& controller = start(realPlayer(), "xdcamex");
  home.store->setObject(true, FenloPreferences::kShowTimecodeAtLoad);
  PlayerDispatch* dispatch = controller.playerDispatch();
  ASSERT_FALSE(loadAndWait(controller, clip("xdcamex", 2)).isEmpty());
  const QString busName = dispatch->playerBusName();
  const auto item = [&](const char* name) { return menuItem(controller, name); };
  QVariantMap state;
  const auto settled = [&](const std::function<bool(const QVariantMap&)>& shows) {
    // The window and then its panels move: wait until two reads agree.
    QVariantMap last;
    return waitUntil([&] {
      state = playerState(busName);
      const bool same = state.value("windowFrame") == last.value("windowFrame") &&
                        state.value("controlsFrame") == last.value("controlsFrame");
      last = state;
      if (!same) QTest::qWait(100);
      return same && shows(state);
    }, 10000);
  };
  const auto controlsBelowThePicture = [&](const QVariantMap& s) {
    const QRect window = frameOf(s, "windowFrame");
    const QRect controls = frameOf(s, "controlsFrame");
    const QRect screen = frameOf(s, "screenFrame");
    return !window.intersects(controls) && screen.contains(controls) && screen.contains(frameOf(s, "timecodeFrame"));
  };
  item("menuFitToScreen")->trigger();
  ASSERT_TRUE(settled([&](const QVariantMap& s) {
    const QRect window = frameOf(s, "windowFrame");
    const QRect screen = frameOf(s, "screenFrame");
    return screen.contains(window) && (window.width() == screen.width() || window.height() > screen.height() * 3 / 4);
  })) << describe(state);
  EXPECT_TRUE(controlsBelowThePicture(state)) << describe(state);
  item("menuHalfScreen")->trigger();
  ASSERT_TRUE(settled([&](const QVariantMap& s) {
    return frameOf(s, "windowFrame").size() == frameOf(s, "screenFrame").size() / 2;
  })) << describe(state);
  EXPECT_TRUE(controlsBelowThePicture(state)) << describe(state);
  const QRect halfScreen = frameOf(state, "windowFrame");

  item("menuFullScreen")->trigger();
  ASSERT_TRUE(settled([&](const QVariantMap& s) {
    return s.value("fullScreen").toBool() && frameOf(s, "windowFrame") == QGuiApplication::primaryScreen()->geometry();
  })) << describe(state);
  EXPECT_TRUE(frameOf(state, "windowFrame").contains(frameOf(state, "controlsFrame"))) << describe(state);
  pressKeyOver(frameOf(state, "windowFrame"), "Escape");
  ASSERT_TRUE(settled([&](const QVariantMap& s) { return !s.value("fullScreen").toBool(); })) << describe(state);
  EXPECT_EQ(frameOf(state, "windowFrame"), halfScreen) << describe(state);
  EXPECT_TRUE(controlsBelowThePicture(state)) << describe(state);
}

// A closed player window takes no more commands: Play/Pause afterwards
// plays nothing, in fenlo-player as in the window of this process.
TEST_F(PlayerDispatchBusTest, ClosedPlayerWindowsTakeNoMoreCommands) {
  FENLO_REQUIRE_TOOL("xdotool");
  {
    FenloController& controller = start(realPlayer(), "p2");
    PlayerDispatch* dispatch = controller.playerDispatch();
    controller.loadMovieAtIndex(indexOf(controller, clip("p2", 1)));
    ASSERT_EQ(dispatch->playerInUse(), Player::InProcess);
    BRNQTVideoWindowController* window = dispatch->videoWindowController();
    EXPECT_EQ(window->currentPlaybackState(), BRNQTVideoWindowController::Playing);
    window->playerWindow()->close();
    EXPECT_EQ(dispatch->playerInUse(), Player::None);
    menuItem(controller, "actionPlayPause")->trigger();
    QTest::qWait(200);
    EXPECT_EQ(window->currentPlaybackState(), BRNQTVideoWindowController::Paused);
    EXPECT_EQ(window->rate(), 0.0) << "the closed window's sound goes on";
    EXPECT_FALSE(controller.movieController()->playbackEnabled());
    home.stop();
  }
  FenloController& controller = start(realPlayer(), "xdcamex");
  PlayerDispatch* dispatch = controller.playerDispatch();
  const QJsonObject chosen = clip("xdcamex", 2);
  ASSERT_FALSE(loadAndWait(controller, chosen).isEmpty());
  const QString busName = dispatch->playerBusName();
  ASSERT_TRUE(waitUntil([&] { return playerState(busName).value("state").toUInt() == 0; }));
  const QString id = playerWindowId(QFileInfo(chosen.value("path").toString()).fileName());
  ASSERT_FALSE(id.isEmpty());
  QSignalSpy closed(dispatch, &PlayerDispatch::playerWindowClosed);
  // A busy server may map the window after its title is set: the close is
  // asked again until it is heard.
  for (int attempt = 0; attempt < 5 && closed.isEmpty(); ++attempt) {
    ASSERT_TRUE(closeWindowLikeTheUser(id));
    waitUntil([&] { return !closed.isEmpty(); }, 5000);
  }
  ASSERT_EQ(closed.count(), 1);
  EXPECT_EQ(dispatch->playerInUse(), Player::None);
  QVariantMap state = playerState(busName);
  EXPECT_EQ(state.value("state").toUInt(), 1u) << describe(state);
  EXPECT_FALSE(state.value("window").toBool());
  menuItem(controller, "actionPlayPause")->trigger();
  QTest::qWait(300);
  state = playerState(busName);
  EXPECT_EQ(state.value("state").toUInt(), 1u) << describe(state);
  EXPECT_EQ(state.value("rate").toDouble(), 0.0) << describe(state);
  // The next clip chosen opens the window again and plays.
  ASSERT_FALSE(loadAndWait(controller, clip("xdcamex", 0)).isEmpty());
  EXPECT_TRUE(waitUntil([&] { return playerState(busName).value("state").toUInt() == 0; }));
  EXPECT_EQ(dispatch->playerInUse(), Player::Separate);
}

// The movie controller window is the controller's: its keys, while a clip
// is loaded, reach the player in use; a panel the user opens stays open
// for the next clip, and its setting says so.
TEST_F(PlayerDispatchBusTest, MovieControllerKeysReachThePlayerAndOpenedPanelsStayOpen) {
  FenloController& controller = start(realPlayer(), "p2");
  BRNHDMovieController* movie = controller.movieController();
  ASSERT_NE(movie, nullptr);
  EXPECT_EQ(movie->delegate(), &controller);
  EXPECT_FALSE(movie->playbackEnabled());
  PlayerDispatch* dispatch = controller.playerDispatch();
  home.store->setObject(false, FenloPreferences::kShowTimecodeAtLoad);
  controller.loadMovieAtIndex(indexOf(controller, clip("p2", 1)));
  ASSERT_EQ(dispatch->playerInUse(), Player::InProcess);
  BRNQTVideoWindowController* window = dispatch->videoWindowController();
  EXPECT_TRUE(movie->playbackEnabled());
  EXPECT_FALSE(window->panelTimecode()->isVisible());

  menuItem(controller, "actionShowMovieController")->trigger();
  ASSERT_TRUE(movie->window()->isVisible());
  const struct {
    Qt::Key key;
    std::function<bool()> shows;
    const char* what;
  } keys[] = {
      {Qt::Key_K, [&] { return window->currentPlaybackState() == BRNQTVideoWindowController::Paused; }, "K pauses"},
      {Qt::Key_Space, [&] { return window->currentPlaybackState() == BRNQTVideoWindowController::Playing; }, "space plays"},
      {Qt::Key_L, [&] { return window->rate() > 1.0; }, "L shuttles"},
      {Qt::Key_Up, [&] { return window->currentPlaybackState() == BRNQTVideoWindowController::Paused; }, "Up goes to the start"},
  };
  for (const auto& k : keys) {
    QTest::keyClick(movie->window(), k.key);
    EXPECT_TRUE(waitUntil(k.shows, 5000)) << k.what;
  }

  menuItem(controller, "actionToggleTimecode")->trigger();
  EXPECT_TRUE(window->panelTimecode()->isVisible());
  EXPECT_TRUE(home.store->boolForKey(FenloPreferences::kShowTimecodeAtLoad));
  controller.loadMovieAtIndex(indexOf(controller, clip("p2", 0)));
  EXPECT_TRUE(window->panelTimecode()->isVisible()) << "the next clip closed the panel the user opened";
  menuItem(controller, "actionToggleTimecode")->trigger();
  EXPECT_FALSE(home.store->boolForKey(FenloPreferences::kShowTimecodeAtLoad));
  controller.loadMovieAtIndex(indexOf(controller, clip("p2", 1)));
  EXPECT_FALSE(window->panelTimecode()->isVisible());
}

// "View as Rec.709" in the separate player: an S-Log3 clip's curve travels
// with its load, the picture read from the X server is the view table of its
// code value (as the CPU applies it), and the menu item turns it off and on
// for the player in use; a clip with no known gamma is shown unchanged.
TEST_F(PlayerDispatchBusTest, SeparatePlayerShowsLogClipsThroughTheirViewTransform) {
  testsupport::TempDir logCards;
  QString why;
  ASSERT_TRUE(apptest::runFixture("cards_log.py", {logCards.path()}, &why)) << qPrintable(why);
  const QString slog = logCards.path() + "/XAVCS/PRIVATE/M4ROOT/CLIP/C0001.MP4";  // S-Log3 at code 420
  const QString plain = logCards.path() + "/XAVCS/PRIVATE/M4ROOT/CLIP/C0002.MP4";  // no gamma, code 420
  FenloController& controller = start(realPlayer(), "xdcamex");
  PlayerDispatch* dispatch = controller.playerDispatch();
  QAction* toggle = menuItem(controller, "actionViewAsRec709");
  ASSERT_TRUE(toggle->isChecked()) << "on unless the settings say off";

  const auto stateOf = [&] { return playerState(dispatch->playerBusName()); };
  const auto showing = [&](const QString& path) {
    return waitUntil([&] {
      const QVariantMap state = stateOf();
      return dispatch->canCommunicateWithDistributedPlayer() && state.value("path") == path &&
             state.value("loadsShown").toInt() > 0 && state.value("duration").toDouble() > 0.0;
    }, 20000);
  };
  // The centre of the player's window as the X server shows it.
  const auto greyOnScreen = [&] {
    const QStringList frame = stateOf().value("windowFrame").toString().split(' ');
    if (frame.size() != 4) return -1;
    const QImage shot = QGuiApplication::primaryScreen()
                            ->grabWindow(0, frame[0].toInt(), frame[1].toInt(), frame[2].toInt(), frame[3].toInt())
                            .toImage();
    return shot.isNull() ? -1 : qGreen(shot.pixel(shot.rect().center()));
  };
  const auto shows = [&](float grey) {
    return waitUntil([&] { return std::abs(greyOnScreen() - grey) <= 2.0f; }, 5000);
  };
  const float signal = ViewTransform::signalOfCode(420);
  const float unchanged = signal * 255.0f;
  const float viewed =
      ViewTransform::lutFor({CaptureEncoding::Curve::SLog3, CaptureEncoding::Gamut::SGamut3Cine})->apply(
          {signal, signal, signal})[1] * 255.0f;

  dispatch->loadClipAtPath(slog);
  ASSERT_TRUE(showing(slog)) << describe(stateOf());
  QVariantMap state = stateOf();
  EXPECT_TRUE(state.value("viewAsRec709").toBool());
  EXPECT_EQ(state.value("viewLabel").toString(), "S-Log3 \u2192 Rec.709");
  EXPECT_EQ(state.value("title").toString(), "C0001.MP4 \u2014 S-Log3 \u2192 Rec.709");
  EXPECT_TRUE(shows(viewed)) << "expected " << viewed << ", on screen " << greyOnScreen();

  toggle->trigger();
  EXPECT_FALSE(toggle->isChecked());
  EXPECT_TRUE(waitUntil([&] { return stateOf().value("viewLabel").toString().isEmpty(); })) << describe(stateOf());
  EXPECT_FALSE(stateOf().value("viewAsRec709").toBool());
  EXPECT_EQ(stateOf().value("title").toString(), "C0001.MP4");
  EXPECT_TRUE(shows(unchanged)) << "expected " << unchanged << ", on screen " << greyOnScreen();

  toggle->trigger();
  EXPECT_TRUE(toggle->isChecked());
  EXPECT_TRUE(waitUntil([&] { return stateOf().value("viewAsRec709").toBool(); }));
  dispatch->loadClipAtPath(plain);
  ASSERT_TRUE(showing(plain)) << describe(stateOf());
  EXPECT_EQ(stateOf().value("viewLabel").toString(), "");
  EXPECT_EQ(stateOf().value("title").toString(), "C0002.MP4");
  EXPECT_TRUE(shows(unchanged)) << "expected " << unchanged << ", on screen " << greyOnScreen();
}

// "Play Proxy", offered only for a clip with a proxy: a P2 clip's proxy
// plays in the window of this process, an XDCAM HD clip's in fenlo-player,
// each labelled with its clip's start timecode.
TEST_F(PlayerDispatchBusTest, PlayProxyPlaysTheClipsProxyWithTheClipsStart) {
  const auto select = [](FenloController& controller, qint64 row) {
    controller.windowMain()->tableItemListView()->selectSourceRows({int(row)});
    ThumbnailCollectionView* icons = controller.windowMain()->collectionThumbnails();
    icons->selectOnly(icons->model()->index(int(row), icons->modelColumn()));
  };
  const auto offered = [](FenloController& controller) {
    QMenu* playback = controller.windowMain()->findChild<QMenu*>(QStringLiteral("menuPlayback"));
    Q_EMIT playback->aboutToShow();
    return menuItem(controller, "actionPlayProxy")->isEnabled();
  };

  {
    SCOPED_TRACE("P2");
    FenloController& controller = start(realPlayer(), "p2");
    const QString proxy = card("p2").value("proxies").toArray().at(0).toString();
    const qint64 withProxy = indexOf(controller, clip("p2", 0));
    const qint64 without = indexOf(controller, clip("p2", 1));
    ASSERT_GE(withProxy, 0);
    ASSERT_GE(without, 0);
    EXPECT_EQ(controller.proxyOfClipAtIndex(withProxy), proxy);
    EXPECT_EQ(controller.proxyOfClipAtIndex(without), QString());
    select(controller, without);
    EXPECT_FALSE(offered(controller));
    select(controller, withProxy);
    EXPECT_TRUE(offered(controller));
    EXPECT_FALSE(controller.clipContextMenu(without)->findChild<QAction*>("clipMenuPlayProxy")->isEnabled());
    const std::unique_ptr<QMenu> menu = controller.clipContextMenu(withProxy);
    QAction* playProxy = menu->findChild<QAction*>("clipMenuPlayProxy");
    ASSERT_NE(playProxy, nullptr);
    ASSERT_TRUE(playProxy->isEnabled());
    PlayerDispatch* dispatch = controller.playerDispatch();
    QSignalSpy loaded(dispatch, &PlayerDispatch::clipLoaded);
    playProxy->trigger();
    ASSERT_EQ(loaded.size(), 1);
    EXPECT_EQ(loaded.first().first().toString(), proxy);
    EXPECT_EQ(dispatch->playerInUse(), Player::InProcess);
    EXPECT_TRUE(dispatch->videoWindowController()->playerWindow()->isVisible());
    EXPECT_EQ(dispatch->videoWindowController()->tcUtility().labelAtFrame(0),
              clip("p2", 0).value("startTimecode").toString());
    EXPECT_EQ(dispatch->launchCounter(), 0);
    EXPECT_EQ(controller.chosenClipPath(), clip("p2", 0).value("path").toString());
    home.stop();
  }
  {
    SCOPED_TRACE("XDCAM HD");
    FenloController& controller = start(realPlayer(), "xdcamhd");
    const QJsonObject hd = clip("xdcamhd", 0);
    const qint64 index = indexOf(controller, hd);
    ASSERT_GE(index, 0);
    select(controller, index);
    ASSERT_TRUE(offered(controller));
    menuItem(controller, "actionPlayProxy")->trigger();
    PlayerDispatch* dispatch = controller.playerDispatch();
    QVariantMap state;
    EXPECT_TRUE(waitUntil([&] {
      if (!dispatch->canCommunicateWithDistributedPlayer()) return false;
      state = playerState(dispatch->playerBusName());
      return state.value("path") == hd.value("proxy").toString() && state.value("duration").toDouble() > 0.0;
    })) << describe(state);
    EXPECT_EQ(state.value("startTimecode").toString(), hd.value("startTimecode").toString());
    EXPECT_EQ(dispatch->playerInUse(), Player::Separate);
  }
}
