// The player window on the X server, playing clips whose pictures carry
// their frame number: after every transport command the timecode label must
// be the start timecode plus the index of the frame on screen.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTest>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "base/Diagnostics.h"
#include "base/NotificationCenter.h"
#include "formats/ClipPlanner.h"
#include "player/BRNQTVideoPlaybackPanel.h"
#include "player/BRNQTVideoSlider.h"
#include "player/BRNQTVideoView.h"
#include "player/BRNQTVideoWindowController.h"
#include "player/support_playback.h"
#include "support/TestSupport.h"
#include "timecode/TimecodeUtilities.h"

using playback::Clip;

namespace {

class PlayerWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    FENLO_REQUIRE_DISPLAY();
    QString why;
    clips_ = playback::clips(&why);
    if (clips_ == nullptr) GTEST_FAIL() << qPrintable(why);
    Diagnostics::setStandardErrorEnabled(qEnvironmentVariableIsSet("FENLO_TEST_VERBOSE"));
    controller_ = std::make_unique<BRNQTVideoWindowController>();
    // Clips loaded by path are planned as a chosen clip is.
    controller_->setClipPlanner([](const QString& path) { return ClipPlanner::planForPath(path); });
  }
  void TearDown() override { controller_.reset(); }

  BRNQTVideoView* view() const { return controller_->movieView(); }

  // Loads and waits until the clip's own first frame is on screen.
  bool load(const QString& path) {
    const int shownBefore = view()->loadsShown();
    if (!controller_->loadMovieFile(path)) return false;
    const bool shown =
        playback::waitUntil([&] { return view()->loadsShown() > shownBefore && view()->hasMovie(); }, 10000);
    if (!shown) {
      ADD_FAILURE() << "no first frame: movie " << view()->hasMovie() << ", frames drawn " << view()->framesDrawn()
                    << ", window visible " << controller_->playerWindow()->isVisible() << ", engine time "
                    << view()->currentTime() << ", message " << qPrintable(controller_->labelMessage()->text());
    }
    return shown;
  }

  // The frame number on screen, read from a grab of the view.
  std::optional<int> frameOnScreen() const {
    const QImage grab = view()->grabFramebuffer();
    QSize picture = controller_->naturalSize().scaled(grab.size(), Qt::KeepAspectRatio);
    QRect rect(QPoint(0, 0), picture);
    rect.moveCenter(grab.rect().center());
    return playback::frameNumberInImage(grab, rect);
  }

  // The frame number in the window as the X server shows it (what reached
  // the screen, not the engine's frame drawn again).
  std::optional<int> frameInWindow(QImage* grab = nullptr) const {
    QWidget* window = controller_->playerWindow();
    const qreal ratio = window->devicePixelRatioF();
    QImage shot = window->screen()->grabWindow(window->winId()).toImage();
    if (grab != nullptr) *grab = shot;
    const QRect area(view()->mapTo(window, QPoint(0, 0)) * ratio, view()->size() * ratio);
    QRect rect(QPoint(0, 0), controller_->naturalSize().scaled(area.size(), Qt::KeepAspectRatio));
    rect.moveCenter(area.center());
    return playback::frameNumberInImage(shot, rect);
  }

  // Waits until the engine shows the frame the controller went to.
  bool settledOn(int64_t index) const {
    return playback::waitUntil(
        [&] { return controller_->frameIndexForTime(view()->currentTime()) == index; }, 5000);
  }

  // Commands reach the engine asynchronously: waits until a property of
  // the engine reads as given.
  bool becomes(const char* name, const QString& value) const {
    return playback::waitUntil([&] { return view()->propertyString(name) == value; }, 3000);
  }

  // Waits until playback has stopped moving.
  void settle() const {
    double last = -1;
    playback::waitUntil(
        [&] {
          const double now = view()->currentTime();
          const bool still = now == last;
          last = now;
          if (!still) playback::pumpEvents(150);
          return still;
        },
        5000);
    playback::pumpEvents(50);
  }

  QString expectedLabel(const SmpteTimecode& labels, int frame) const { return labels.labelAtFrame(frame); }

  const playback::Clips* clips_ = nullptr;
  std::unique_ptr<BRNQTVideoWindowController> controller_;
};

// The first frame is drawn: a real picture, frame 0 (in the engine's frame
// and in the window on the X server), the start timecode.
TEST_F(PlayerWindow, LoadDrawsTheFirstFrame) {
  const Clip& clip = clips_->clips[0];
  ASSERT_TRUE(load(clip.path));
  controller_->updateDisplaySize(2.0f);
  playback::pumpEvents(300);
  const QImage grab = view()->grabFramebuffer();
  grab.save(playback::artifactFolder() + QStringLiteral("/player_first_frame.png"));
  EXPECT_GT(playback::nonBlackShare(grab), 0.4);
  EXPECT_EQ(frameOnScreen(), 0);
  EXPECT_EQ(frameInWindow(), 0);
  EXPECT_EQ(controller_->labelTimecode()->text(), QStringLiteral("00:00:00:00"));
  EXPECT_EQ(controller_->playerWindow()->windowTitle(), QFileInfo(clip.path).fileName());
  EXPECT_EQ(controller_->currentPlaybackState(), 1u);
  EXPECT_EQ(controller_->buttonPlayPause()->property("image").toString(), QStringLiteral("play.tiff"));
  // A step reaches the screen too.
  controller_->advanceOneFrame();
  ASSERT_TRUE(settledOn(1));
  QImage shot;
  EXPECT_TRUE(playback::waitUntil([&] { return frameInWindow(&shot) == 1; }, 3000)) << "the step did not reach the screen";
  shot.save(playback::artifactFolder() + QStringLiteral("/player_window.png"));
}

struct Command {
  const char* name;
  std::function<void(BRNQTVideoWindowController&)> run;
  int expected;  // the frame to land on; -1 when it depends on timing
};

// Every transport command on every clip: the label names the frame on screen.
TEST_F(PlayerWindow, LabelIsTheTimecodeOfTheFrameOnScreen) {
  for (const Clip& clip : clips_->clips) {
    SCOPED_TRACE(qPrintable(clip.path));
    ASSERT_TRUE(load(clip.path));
    controller_->updateDisplaySize(2.0f);
    const SmpteTimecode& labels = controller_->tcUtility();
    if (!clip.timecode.isEmpty()) {
      EXPECT_EQ(controller_->labelTimecode()->text(), clip.timecode) << "start timecode of the clip";
    }
    const int last = clip.frames - 1;
    const int middle = clip.frames / 2;
    const double rate = clip.exactRate;
    const std::vector<Command> commands = {
        {"step forward", [](auto& c) { c.handlePlaybackCommand(2); }, 1},
        {"step forward", [](auto& c) { c.handlePlaybackCommand(2); }, 2},
        {"step forward", [](auto& c) { c.handlePlaybackCommand(2); }, 3},
        {"step back", [](auto& c) { c.handlePlaybackCommand(3); }, 2},
        {"end", [](auto& c) { c.handlePlaybackCommand(7); }, last},
        {"step forward at the end", [](auto& c) { c.handlePlaybackCommand(2); }, last},
        {"step back from the end", [](auto& c) { c.handlePlaybackCommand(3); }, last - 1},
        {"beginning", [](auto& c) { c.handlePlaybackCommand(6); }, 0},
        {"step back at the start", [](auto& c) { c.handlePlaybackCommand(3); }, 0},
        {"scrub to a frame time", [=](auto& c) {
           c.sliderProgress()->setDoubleValue(middle / rate);
           c.videoSliderMoved();
         }, middle},
        {"manual time notification, then pause", [=](auto& c) {
           NotificationCenter::defaultCenter().postNotificationName(
               QStringLiteral("BRNQTVideoCurrentTimeManuallyUpdated"), (middle + 0.3) / rate);
           c.pauseLoadedMovie();
         }, -1},
        {"play, then pause", [](auto& c) {
           c.handlePlaybackCommand(0);
           playback::pumpEvents(400);
           c.handlePlaybackCommand(0);
         }, -1},
        {"shuttle forward twice, then pause", [](auto& c) {
           c.handlePlaybackCommand(4);
           c.handlePlaybackCommand(4);
           playback::pumpEvents(300);
           c.handlePlaybackCommand(1);
         }, -1},
        {"shuttle backward, then pause", [](auto& c) {
           c.handlePlaybackCommand(5);
           playback::pumpEvents(600);
           c.handlePlaybackCommand(1);
         }, -1},
        {"step forward after shuttling", [](auto& c) { c.handlePlaybackCommand(2); }, -2},
    };
    int previous = 0;
    for (const Command& command : commands) {
      SCOPED_TRACE(command.name);
      command.run(*controller_);
      if (command.expected >= 0) {
        ASSERT_TRUE(settledOn(command.expected)) << "engine at " << view()->currentTime();
      } else if (command.expected == -2) {
        ASSERT_TRUE(settledOn(std::min(previous + 1, last)));
      }
      settle();
      // Under load the picture may be drawn a moment after the engine settled.
      playback::waitUntil([&] { return frameOnScreen() == controller_->frameIndexForTime(view()->currentTime()); },
                          3000);
      const std::optional<int> shown = frameOnScreen();
      ASSERT_TRUE(shown.has_value()) << "no frame code on screen";
      if (command.expected >= 0) {
        EXPECT_EQ(*shown, command.expected);
      } else if (command.expected == -2) {
        EXPECT_EQ(*shown, std::min(previous + 1, last));
      }
      EXPECT_EQ(controller_->labelTimecode()->text(), expectedLabel(labels, *shown))
          << "frame on screen " << *shown << ", engine time " << view()->currentTime();
      EXPECT_EQ(controller_->currentPlaybackState(), 1u);
      previous = *shown;
    }
  }
}

// On every container the card families write and the fallback reads, from
// the first frame and from scrubs to times between frames (into the middle
// of a GOP), ten steps forward and ten back move one frame each and return
// where they began; after each the engine's frame, the picture and the
// label agree.
TEST_F(PlayerWindow, StepsMoveOneFrameOnEveryContainer) {
  ASSERT_FALSE(clips_->steps.isEmpty());
  const auto expectShown = [&](int frame) {
    ASSERT_TRUE(settledOn(frame)) << "engine at frame " << controller_->frameIndexForTime(view()->currentTime());
    EXPECT_TRUE(playback::waitUntil([&] { return frameOnScreen() == frame; }, 3000))
        << "frame on screen " << frameOnScreen().value_or(-1);
    EXPECT_EQ(controller_->labelTimecode()->text().toStdString(),
              controller_->tcUtility().labelAtFrame(frame).toStdString());
  };
  const auto stepAround = [&](const Clip& clip) {
    ASSERT_TRUE(load(clip.path));
    // A rate that counts fields is mended once the engine has timed the first pictures.
    ASSERT_TRUE(playback::waitUntil([&] { return controller_->exactFrameRate() == clip.exactRate; }, 3000))
        << controller_->exactFrameRate();
    // A scrub lands on the frame nearest its time.
    for (const double scrubTo : {0.0, 136.7, 280.3}) {
      const int start = int(std::lround(scrubTo));
      SCOPED_TRACE(start);
      if (scrubTo > 0) {
        controller_->sliderProgress()->setDoubleValue(scrubTo / clip.exactRate);
        controller_->videoSliderMoved();
      }
      ASSERT_NO_FATAL_FAILURE(expectShown(start)) << "scrub";
      for (int step = 1; step <= 10; ++step) {
        controller_->handlePlaybackCommand(2);
        ASSERT_NO_FATAL_FAILURE(expectShown(start + step)) << "step forward " << step;
      }
      for (int step = 9; step >= 0; --step) {
        controller_->handlePlaybackCommand(3);
        ASSERT_NO_FATAL_FAILURE(expectShown(start + step)) << "step back to " << start + step;
      }
    }
  };
  for (const Clip& clip : clips_->steps) {
    SCOPED_TRACE(qPrintable(QFileInfo(clip.path).fileName()));
    EXPECT_NO_FATAL_FAILURE(stepAround(clip));
    // Seeks start further back only where the demuxer's landed past their frame.
    const QString suffix = QFileInfo(clip.path).suffix().toLower();
    const bool transportStream = suffix == QStringLiteral("mts") || suffix == QStringLiteral("ts");
    EXPECT_EQ(view()->seekLeadIn() > 0.0, transportStream) << view()->seekLeadIn();
  }
}

// Every seek tells the other parts where playback went, once, with the
// exact time of the frame it went to; the window itself stays paused.
TEST_F(PlayerWindow, SeeksAndScrubsPostTheNewTime) {
  const Clip& clip = clips_->clips[0];
  ASSERT_TRUE(load(clip.path));
  QObject listener;
  QList<double> posted;
  NotificationCenter::defaultCenter().addObserver(&listener, QStringLiteral("BRNQTVideoCurrentTimeManuallyUpdated"),
                                                  [&](const QVariant& time) { posted.append(time.toDouble()); });
  const double rate = controller_->exactFrameRate();
  const int middle = clip.frames / 2;
  const std::vector<Command> commands = {
      {"scrub", [=](auto& c) {
         c.sliderProgress()->setDoubleValue((middle + 0.3) / rate);
         c.videoSliderMoved();
       }, middle},
      {"step forward", [](auto& c) { c.handlePlaybackCommand(2); }, middle + 1},
      {"step back", [](auto& c) { c.handlePlaybackCommand(3); }, middle},
      {"end", [](auto& c) { c.handlePlaybackCommand(7); }, clip.frames - 1},
      {"beginning", [](auto& c) { c.handlePlaybackCommand(6); }, 0},
      {"set the time", [=](auto& c) { c.setCurrentMovieTime(5 / rate); }, 5},
  };
  for (const Command& command : commands) {
    SCOPED_TRACE(command.name);
    posted.clear();
    command.run(*controller_);
    ASSERT_EQ(posted.size(), 1);
    EXPECT_DOUBLE_EQ(posted[0], command.expected / rate);
    EXPECT_EQ(controller_->currentPlaybackState(), 1u);
    ASSERT_TRUE(settledOn(command.expected));
  }
}

// Forward and backward shuttle follow their rate sequences.
TEST_F(PlayerWindow, ShuttleRates) {
  ASSERT_TRUE(load(clips_->clips[0].path));
  controller_->handlePlaybackCommand(4);
  EXPECT_EQ(controller_->currentPlaybackState(), 0u);
  std::vector<double> forward;
  forward.push_back(controller_->rate());
  for (int i = 0; i < 5; ++i) {
    controller_->shuttlePlaybackForward();
    forward.push_back(controller_->rate());
  }
  EXPECT_EQ(forward, (std::vector<double>{2, 3, 4.5, 6.75, 10, 10}));
  EXPECT_TRUE(playback::waitUntil([&] { return view()->propertyString("speed").toDouble() == 10.0; }, 3000))
      << qPrintable(view()->propertyString("speed"));
  controller_->pauseLoadedMovie();
  controller_->resetLoadeMovieToTheBeginning();
  ASSERT_TRUE(settledOn(0));
  controller_->advanceLoadedMovieToTheEnd();
  ASSERT_TRUE(settledOn(clips_->clips[0].frames - 1));
  std::vector<double> backward;
  for (int i = 0; i < 7; ++i) {
    controller_->shuttlePlaybackBackward();
    backward.push_back(controller_->rate());
  }
  EXPECT_EQ(backward, (std::vector<double>{-1, -2, -3, -4.5, -6.75, -10, -10}));
  EXPECT_TRUE(becomes("play-dir", QStringLiteral("backward")));
  EXPECT_EQ(controller_->currentPlaybackState(), 0u);
  // From backward, forward starts again at normal speed.
  controller_->shuttlePlaybackForward();
  EXPECT_EQ(controller_->rate(), 1.0);
  EXPECT_TRUE(becomes("play-dir", QStringLiteral("forward")));
  controller_->pauseLoadedMovie();
}

// Playing into the end leaves the window paused on the last frame.
TEST_F(PlayerWindow, EndOfClipPausesOnTheLastFrame) {
  const Clip& clip = clips_->clips[0];
  ASSERT_TRUE(load(clip.path));
  controller_->setCurrentMovieTime((clip.frames - 10) / clip.exactRate);
  ASSERT_TRUE(settledOn(clip.frames - 10));
  controller_->playLoadedMovie();
  ASSERT_TRUE(playback::waitUntil([&] { return controller_->currentPlaybackState() == 1u; }, 5000));
  settle();
  EXPECT_EQ(controller_->buttonPlayPause()->property("image").toString(), QStringLiteral("play.tiff"));
  EXPECT_EQ(frameOnScreen(), clip.frames - 1);
  EXPECT_EQ(controller_->labelTimecode()->text(), controller_->tcUtility().labelAtFrame(clip.frames - 1));
  EXPECT_EQ(controller_->labelTimeRemaining()->text(), QStringLiteral("-00:00:00"));
}

// Playing, every frame the engine hands over reaches the screen: frames
// come ahead of their time, and one still waiting for its time must not be
// drawn over by the next (the engine's own drops, counted by it, aside).
TEST_F(PlayerWindow, PlayingPresentsEveryFrameTheEngineShows) {
  const Clip& clip = clips_->clips[0];
  ASSERT_TRUE(load(clip.path));
  const auto count = [&](const char* name) { return view()->propertyString(name).toLongLong(); };
  const int drawnBefore = view()->framesDrawn();
  const qint64 frameBefore = count("estimated-frame-number");
  controller_->playLoadedMovie();
  playback::pumpEvents(2000);
  controller_->pauseLoadedMovie();
  settle();
  const qint64 advanced = count("estimated-frame-number") - frameBefore;
  const qint64 dropped = count("frame-drop-count") + count("vo-drop-frame-count");
  ASSERT_GT(advanced, 25) << "the clip did not play";
  // The last frame's present may still be on its way when paused.
  EXPECT_GE(view()->framesDrawn() - drawnBefore, advanced - dropped - 2)
      << "advanced " << advanced << ", dropped by the engine " << dropped;
}

// Keys of the player window, as editors expect them.
TEST_F(PlayerWindow, Keys) {
  ASSERT_TRUE(load(clips_->clips[0].path));
  QWidget* window = controller_->playerWindow();
  QTest::keyClick(window, Qt::Key_Right);
  ASSERT_TRUE(settledOn(1));
  QTest::keyClick(window, Qt::Key_Right);
  ASSERT_TRUE(settledOn(2));
  QTest::keyClick(window, Qt::Key_Left);
  ASSERT_TRUE(settledOn(1));
  QTest::keyClick(window, Qt::Key_End);
  ASSERT_TRUE(settledOn(clips_->clips[0].frames - 1));
  QTest::keyClick(window, Qt::Key_Home);
  ASSERT_TRUE(settledOn(0));
  QTest::keyClick(window, Qt::Key_Space);
  EXPECT_EQ(controller_->currentPlaybackState(), 0u);
  QTest::keyClick(window, Qt::Key_K);
  EXPECT_EQ(controller_->currentPlaybackState(), 1u);
  QTest::keyClick(window, Qt::Key_L);
  EXPECT_EQ(controller_->rate(), 2.0);
  QTest::keyClick(window, Qt::Key_J);
  EXPECT_EQ(controller_->rate(), -1.0);
  QTest::keyClick(window, Qt::Key_Space);
  EXPECT_EQ(controller_->currentPlaybackState(), 1u);
}

// A file that does not open answers no at once and changes nothing; the
// window then still loads the next clip.
TEST_F(PlayerWindow, ClipThatCannotBeOpened) {
  ASSERT_TRUE(load(clips_->clips[0].path));
  const QString title = controller_->playerWindow()->windowTitle();
  // A copy of the P2 card whose clip names a sound channel that is gone.
  testsupport::TempDir dir;
  const QString card = QFileInfo(clips_->p2[0].path).dir().absoluteFilePath(QStringLiteral("../.."));
  testsupport::runTool(QStringLiteral("cp"), {"-R", card, dir.file(QStringLiteral("P2CARD"))});
  const QString gone = dir.file(QStringLiteral("P2CARD/CONTENTS/AUDIO/") + QFileInfo(clips_->p2[0].soundFiles[1]).fileName());
  ASSERT_TRUE(QFile::remove(gone));
  const QString withoutSound = dir.file(QStringLiteral("P2CARD/CONTENTS/VIDEO/") + QFileInfo(clips_->p2[0].path).fileName());
  // An MP4 whose header is whole and whose pictures are zeros: the engine
  // starts on it, and its picture never decodes.
  QString zeroed;
  for (const Clip& clip : clips_->clips)
    if (zeroed.isEmpty() && clip.path.endsWith(QStringLiteral(".mp4"))) zeroed = clip.path;
  ASSERT_FALSE(zeroed.isEmpty());
  QByteArray bytes = testsupport::readFile(zeroed);
  const qsizetype box = bytes.indexOf("mdat");
  ASSERT_GE(box, 4);
  const auto size = qsizetype(qFromBigEndian<quint32>(bytes.constData() + box - 4));
  ASSERT_LE(box - 4 + size, bytes.size());
  std::fill(bytes.begin() + box + 4, bytes.begin() + box - 4 + size, '\0');
  zeroed = dir.file(QStringLiteral("zeroed.mp4"));
  ASSERT_TRUE(testsupport::writeFile(zeroed, bytes));
  DiagnosticsCapture log;
  for (const QString& bad : {clips_->damaged, clips_->folder + QStringLiteral("/missing.mp4"), withoutSound, zeroed,
                             clips_->p2[0].soundFiles[0]}) {
    SCOPED_TRACE(qPrintable(bad));
    const bool opened = controller_->loadMovieFile(bad);
    if (bad == clips_->p2[0].soundFiles[0]) continue;  // sound alone opens
    EXPECT_FALSE(opened);
    EXPECT_FALSE(controller_->lastLoadError().isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("Cannot open ") + bad));
    EXPECT_EQ(controller_->playerWindow()->windowTitle(), title);
    // The first clip stays loaded and on screen, whichever way the load was refused.
    playback::pumpEvents(300);
    EXPECT_EQ(view()->propertyString("path").toStdString(), clips_->clips[0].path.toStdString());
    EXPECT_EQ(frameInWindow(), 0);
  }
  EXPECT_TRUE(log.contains(QStringLiteral("its sound file %1 is missing").arg(gone)));
  EXPECT_TRUE(log.contains(QStringLiteral("Cannot open %1: its picture cannot be decoded").arg(zeroed)));
  ASSERT_TRUE(load(clips_->clips[1].path));
  EXPECT_EQ(controller_->playerWindow()->windowTitle(), QFileInfo(clips_->clips[1].path).fileName());
}

// A load that starts the engine before the clip has been checked holds
// its pictures and times back; abandoned, the clip it replaced comes back
// where it stood, and the window never shows the other one.
TEST_F(PlayerWindow, AnAbandonedLoadPutsTheClipOnScreenBack) {
  const Clip& shown = clips_->clips[0];
  ASSERT_TRUE(load(shown.path));
  controller_->setCurrentMovieTime(5 / controller_->exactFrameRate());
  ASSERT_TRUE(settledOn(5));
  ASSERT_TRUE(playback::waitUntil([&] { return frameInWindow() == 5; }, 3000));
  const QString label = controller_->labelTimecode()->text();
  QString error;
  const std::optional<BRNQTVideoWindowController::PreparedClip> other =
      BRNQTVideoWindowController::prepareClip(ClipPlanner::planForPath(clips_->clips[1].path), nullptr, &error);
  ASSERT_TRUE(other) << qPrintable(error);
  QObject listener;
  int timesPosted = 0;
  NotificationCenter::defaultCenter().addObserver(&listener, QStringLiteral("BRNQTVideoCurrentTimeUpdatedByPlayback"),
                                                  [&](const QVariant&) { ++timesPosted; });
  int loadedTold = 0;
  QObject::connect(view(), &BRNQTVideoView::movieLoaded, &listener, [&] { ++loadedTold; });
  const int drawn = view()->framesDrawn();
  ASSERT_TRUE(view()->loadSourceTentatively(other->source));
  // The engine opens and decodes the other clip meanwhile.
  EXPECT_TRUE(playback::waitUntil([&] { return view()->propertyString("path") == clips_->clips[1].path; }, 3000));
  playback::pumpEvents(400);
  EXPECT_EQ(view()->framesDrawn(), drawn);
  EXPECT_EQ(frameInWindow(), 5);
  EXPECT_EQ(timesPosted, 0);
  EXPECT_EQ(loadedTold, 0);
  view()->abandonLoad();
  ASSERT_TRUE(playback::waitUntil([&] {
    return view()->propertyString("path") == shown.path && !view()->isHoldingPictures() && view()->hasMovie();
  }, 5000));
  ASSERT_TRUE(settledOn(5));
  EXPECT_TRUE(playback::waitUntil([&] { return frameOnScreen() == 5; }, 3000)) << frameOnScreen().value_or(-1);
  EXPECT_EQ(frameInWindow(), 5);
  EXPECT_EQ(controller_->labelTimecode()->text(), label);
  EXPECT_EQ(loadedTold, 1);  // the clip put back, not the abandoned one
  // It plays on as before.
  controller_->advanceOneFrame();
  EXPECT_TRUE(settledOn(6));
}

// Commands without a movie only pause.
TEST_F(PlayerWindow, CommandsWithoutAMovie) {
  for (PlaybackCommand command : {2u, 3u, 6u, 7u, 8u, 100u}) controller_->handlePlaybackCommand(command);
  EXPECT_EQ(controller_->currentPlaybackState(), 1u);
  controller_->handlePlaybackCommand(0);
  EXPECT_EQ(controller_->currentPlaybackState(), 0u);
  controller_->handlePlaybackCommand(0);
  EXPECT_EQ(controller_->currentPlaybackState(), 1u);
}

// Window sizes stay within the usable screen.
TEST_F(PlayerWindow, WindowSizesStayOnScreen) {
  testsupport::TempDir dir;
  const QString uhd = dir.file(QStringLiteral("uhd.mp4"));
  testsupport::runTool(QStringLiteral("ffmpeg"), {"-nostdin", "-v", "error", "-f", "lavfi", "-i",
                                                  "testsrc2=size=3840x2160:rate=25", "-frames:v", "2", "-c:v",
                                                  "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", uhd});
  const QString sound = dir.file(QStringLiteral("sound.wav"));
  testsupport::runTool(QStringLiteral("ffmpeg"),
                       {"-nostdin", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=440", "-t", "1", sound});
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  ASSERT_TRUE(load(uhd));
  for (float factor : {1.0f, 2.0f, 0.5f}) {
    controller_->updateDisplaySize(factor);
    playback::pumpEvents(50);
    const QRect frame = controller_->playerWindow()->frameGeometry();
    EXPECT_TRUE(screen.contains(frame)) << factor << ": " << frame.width() << "x" << frame.height();
  }
  controller_->fitDisplaySizeToScreen();
  playback::pumpEvents(50);
  EXPECT_TRUE(screen.contains(controller_->playerWindow()->frameGeometry()));
  controller_->fitDisplaySizeToHalfScreen();
  playback::pumpEvents(50);
  EXPECT_EQ(controller_->playerWindow()->size(), screen.size() / 2);
  ASSERT_TRUE(controller_->loadMovieFile(sound));
  playback::pumpEvents(100);
  const QSize minimum = BRNQTVideoWindowController::minimumWindowSize();
  EXPECT_GE(controller_->playerWindow()->width(), minimum.width());
  EXPECT_GE(controller_->playerWindow()->height(), minimum.height());
}

// The control panel stays within the player window.
TEST_F(PlayerWindow, ControlPanelKeptInsideTheWindow) {
  ASSERT_TRUE(load(clips_->clips[0].path));
  controller_->updateDisplaySize(2.0f);
  controller_->showPlaybackControls();
  playback::pumpEvents(100);
  EXPECT_TRUE(controller_->openedOnce());
  QWidget* panel = reinterpret_cast<QWidget*>(controller_->panelPlaybackControls());
  const QRect window = controller_->playerWindow()->frameGeometry();
  panel->move(window.left() - 200, window.bottom() + 300);
  playback::pumpEvents(100);
  controller_->enforceScrubberBounds();
  const QRect placed = panel->frameGeometry();
  EXPECT_EQ(placed.left(), window.left());
  EXPECT_EQ(placed.top() + placed.height(), window.top() + window.height());
  // Closing pauses and takes the panels off the screen.
  controller_->setTimecodeVisibility(true);
  controller_->playLoadedMovie();
  controller_->playerWindow()->close();
  EXPECT_EQ(controller_->currentPlaybackState(), 1u);
  EXPECT_FALSE(panel->isVisible());
  EXPECT_FALSE(controller_->panelTimecode()->isVisible());
}

// The metadata panel shows the recogniser's dictionary as rows.
TEST_F(PlayerWindow, MetadataPanelShowsTheClipsDictionary) {
  ASSERT_TRUE(load(clips_->p2[0].path));
  EXPECT_GT(controller_->metadataTable()->rowCount(), 0);
  controller_->toggleMetadataVisibility();
  EXPECT_TRUE(controller_->panelMetadata()->isVisible());
  controller_->toggleMetadataVisibility();
  EXPECT_FALSE(controller_->panelMetadata()->isVisible());
}

// The panel's Timecode rows: one per source of the clip (the P2 clip XML and
// the MXF timecode component), after the family's own entries.
TEST_F(PlayerWindow, MetadataPanelListsTheClipsTimecodeSources) {
  ASSERT_TRUE(load(clips_->p2[0].path));
  QTableWidget* table = controller_->metadataTable();
  auto sourceRows = [table] {
    QStringList values;
    for (int row = 0; row < table->rowCount(); ++row) {
      if (table->item(row, 0) && table->item(row, 0)->text().startsWith(QLatin1String("Timecode Source ")))
        values << table->item(row, 1)->text();
    }
    return values;
  };
  ASSERT_TRUE(playback::waitUntil([&] { return sourceRows().size() == 2; }, 10000)) << sourceRows().size();
  for (const QString& value : sourceRows()) {
    EXPECT_TRUE(value.startsWith(QLatin1String("00:10:00:00, base 25"))) << qPrintable(value);  // the card's start
    EXPECT_FALSE(value.contains(QChar(0x26a0))) << qPrintable(value);  // the card and the file agree
  }
}

// The panels sit beside the window, never over the picture nor off the
// usable screen, and are placed again after every change of size.
TEST_F(PlayerWindow, PanelsBesideTheWindowAfterEverySize) {
  ASSERT_TRUE(load(clips_->clips[0].path));
  controller_->showPlaybackControls();
  controller_->setTimecodeVisibility(true);
  controller_->setMetadataVisibility(true);
  QWidget* window = controller_->playerWindow();
  QWidget* controls = controller_->panelPlaybackControls();
  QWidget* timecode = controller_->panelTimecode();
  QWidget* metadata = controller_->panelMetadata();
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  const struct {
    const char* what;
    std::function<void()> resize;
    bool roomBeside;  // the side panels fit beside the window
  } sizes[] = {
      {"actual size", [&] { controller_->updateDisplaySize(1.0f); }, true},
      {"double size", [&] { controller_->updateDisplaySize(2.0f); }, true},
      {"half size", [&] { controller_->updateDisplaySize(0.5f); }, true},
      {"fit to screen", [&] { controller_->fitDisplaySizeToScreen(); }, false},
      {"half screen", [&] { controller_->fitDisplaySizeToHalfScreen(); }, true},
      {"resized by hand", [&] { window->resize(window->width() + 80, window->height() + 40); }, true},
  };
  for (const auto& size : sizes) {
    SCOPED_TRACE(size.what);
    size.resize();
    playback::pumpEvents(150);
    const QRect frame = window->frameGeometry();
    for (QWidget* panel : {controls, timecode, metadata}) {
      ASSERT_TRUE(panel->isVisible());
      const QRect placed = panel->frameGeometry();
      EXPECT_TRUE(screen.contains(placed)) << qPrintable(panel->objectName());
      EXPECT_FALSE(placed.contains(screen.topLeft())) << qPrintable(panel->objectName());
      if (panel == controls || size.roomBeside) {
        EXPECT_FALSE(placed.intersects(frame)) << qPrintable(panel->objectName()) << " over the picture";
      }
    }
    if (size.roomBeside) {
      EXPECT_FALSE(controls->frameGeometry().intersects(timecode->frameGeometry()));
      EXPECT_FALSE(controls->frameGeometry().intersects(metadata->frameGeometry()));
      EXPECT_FALSE(timecode->frameGeometry().intersects(metadata->frameGeometry()));
    }
    // The controls lie right under (or over) the window, centred on it.
    const QRect placed = controls->frameGeometry();
    EXPECT_LE(std::abs(placed.center().x() - frame.center().x()), 1) << "not centred";
    EXPECT_TRUE(placed.top() == frame.bottom() + 1 + 4 || placed.bottom() + 1 + 4 == frame.top())
        << placed.top() << " against " << frame.bottom();
  }
}

// Full screen covers the screen with the panels over the picture; Escape
// gives the window back its place; closing the window says so.
TEST_F(PlayerWindow, FullScreenAndEscape) {
  ASSERT_TRUE(load(clips_->clips[0].path));
  controller_->showPlaybackControls();
  controller_->fitDisplaySizeToHalfScreen();
  playback::pumpEvents(100);
  QWidget* window = controller_->playerWindow();
  const QRect before = window->geometry();
  controller_->toggleFullScreen();
  playback::pumpEvents(150);
  EXPECT_TRUE(controller_->isFullScreen());
  const QRect whole = QGuiApplication::primaryScreen()->geometry();
  EXPECT_EQ(window->geometry(), whole);
  EXPECT_TRUE(whole.contains(controller_->panelPlaybackControls()->frameGeometry()));
  QTest::keyClick(window, Qt::Key_Escape);
  playback::pumpEvents(150);
  EXPECT_FALSE(controller_->isFullScreen());
  EXPECT_EQ(window->geometry(), before);
  EXPECT_FALSE(controller_->panelPlaybackControls()->frameGeometry().intersects(window->frameGeometry()));
  // Escape outside full screen does nothing to the window.
  QTest::keyClick(window, Qt::Key_Escape);
  EXPECT_TRUE(window->isVisible());
  int closed = 0;
  QObject context;  // the connection ends with this body's locals, before TearDown closes the window
  QObject::connect(controller_.get(), &BRNQTVideoWindowController::windowClosed, &context, [&] { ++closed; });
  controller_->toggleFullScreen();
  playback::pumpEvents(100);
  window->close();
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(controller_->isFullScreen());
  EXPECT_EQ(controller_->currentPlaybackState(), 1u);
}

}  // namespace
