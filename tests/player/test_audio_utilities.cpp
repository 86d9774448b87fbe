// The output volume against the real sound server of scripts/run-tests (a
// null sink at index 0), and without any server.
#include <QLocalServer>
#include <QSlider>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

#include "base/Diagnostics.h"
#include "player/AudioUtilities.h"
#include "player/BRNQTVideoWindowController.h"
#include "player/support_playback.h"
#include "player/support_sound.h"

namespace {

// Waits until every background request asked so far has run (they run in
// order, so a read asked now answers after them).
void finishSoundRequests() {
  bool answered = false;
  AudioUtilities::volumeInBackground([&](float) { answered = true; });
  ASSERT_TRUE(playback::waitUntil([&] { return answered; }, 60000));
}

class OutputVolume : public ::testing::Test {
 protected:
  void SetUp() override {
    FENLO_REQUIRE_SOUND_SERVER();
    Diagnostics::setStandardErrorEnabled(false);
    savedVolume_ = sound::sinkVolumePercent().value_or(100);
    savedMute_ = sound::sinkMuted().value_or(false);
  }
  void TearDown() override {
    if (sound::serverRuns()) sound::setSink(savedVolume_, savedMute_);
  }
  int savedVolume_ = 100;
  bool savedMute_ = false;
};

TEST_F(OutputVolume, ReadSetMuteAndReadBack) {
  sound::setSink(30, false);
  // The null sink is index 0: a real device, not "none".
  ASSERT_TRUE(AudioUtilities::defaultOutputDeviceID().has_value());
  EXPECT_EQ(*AudioUtilities::defaultOutputDeviceID(), 0u);
  EXPECT_NEAR(AudioUtilities::volume(), 0.30f, 0.01f);

  AudioUtilities::setVolume(0.5f);
  EXPECT_EQ(sound::sinkVolumePercent(), 50);
  EXPECT_EQ(sound::sinkMuted(), false);
  EXPECT_NEAR(AudioUtilities::volume(), 0.5f, 0.01f);

  DiagnosticsCapture log;
  AudioUtilities::setVolume(0.0005f);  // mutes, the volume stays
  EXPECT_TRUE(log.contains(QStringLiteral("Requested mute")));
  EXPECT_EQ(sound::sinkMuted(), true);
  EXPECT_EQ(sound::sinkVolumePercent(), 50);
  EXPECT_TRUE(AudioUtilities::isMuted());

  AudioUtilities::setVolume(0.001f);  // the smallest volume unmutes
  EXPECT_TRUE(log.contains(QStringLiteral("Requested volume 0.00")));
  EXPECT_EQ(sound::sinkMuted(), false);
  EXPECT_EQ(sound::sinkVolumePercent(), 0);
}

TEST_F(OutputVolume, OutOfRangeRequestsChangeNothing) {
  sound::setSink(40, false);
  for (float bad : {1.5f, -0.1f, std::nanf("")}) {
    DiagnosticsCapture log;
    AudioUtilities::setVolume(bad);
    EXPECT_TRUE(log.contains(QStringLiteral("Requested volume out of range"))) << bad;
    EXPECT_EQ(sound::sinkVolumePercent(), 40);
  }
}

// A sink boosted past 100 % shows full, not silent.
TEST_F(OutputVolume, LoudSinkReadsAsFull) {
  sound::setSink(120, false);
  EXPECT_EQ(AudioUtilities::volume(), 1.0f);
}

// Opening the player reads and shows the volume, and never writes it: a
// muted desktop stays muted; moving the slider is what sets it.
TEST_F(OutputVolume, OpeningThePlayerNeverChangesTheVolume) {
  FENLO_REQUIRE_DISPLAY();
  for (auto [percent, muted] : {std::pair{30, true}, std::pair{0, false}, std::pair{120, false}}) {
    sound::setSink(percent, muted);
    BRNQTVideoWindowController controller;
    EXPECT_TRUE(playback::waitUntil([&] { return controller.sliderVolume()->value() == std::min(percent, 100) * 10; }))
        << controller.sliderVolume()->value();
    finishSoundRequests();
    EXPECT_EQ(sound::sinkVolumePercent(), percent);
    EXPECT_EQ(sound::sinkMuted(), muted);
  }
  sound::setSink(30, true);
  BRNQTVideoWindowController controller;
  controller.sliderVolume()->setValue(700);  // as a user's move
  finishSoundRequests();
  EXPECT_EQ(sound::sinkVolumePercent(), 70);
  EXPECT_EQ(sound::sinkMuted(), false);
  EXPECT_EQ(controller.sliderVolume()->value(), 700) << "the read at opening came after the move";
}

// Without a server every request fails at once with its log lines.
TEST_F(OutputVolume, NoServer) {
  const QByteArray saved = qgetenv("PULSE_SERVER");
  qputenv("PULSE_SERVER", "unix:/nonexistent/fenlo-no-server");
  DiagnosticsCapture log;
  EXPECT_FALSE(AudioUtilities::defaultOutputDeviceID().has_value());
  log.clear();
  EXPECT_EQ(AudioUtilities::volume(), 0.0f);
  EXPECT_TRUE(log.contains(QStringLiteral("Cannot find default output device!")));
  EXPECT_TRUE(log.contains(QStringLiteral("Unknown device")));
  log.clear();
  AudioUtilities::setVolume(0.5f);
  EXPECT_TRUE(log.contains(QStringLiteral("Requested volume 0.50")));
  EXPECT_TRUE(log.contains(QStringLiteral("Unknown device")));
  qputenv("PULSE_SERVER", saved);
}

// A server that accepts the connection and never answers: the request
// gives up after its bounded wait (that it returns at all is checked by the
// test's time-out; bench_player measures how long it takes).
TEST_F(OutputVolume, StuckServerIsBounded) {
  QTemporaryDir dir;
  QLocalServer stuck;
  ASSERT_TRUE(stuck.listen(dir.filePath(QStringLiteral("native"))));
  const QByteArray saved = qgetenv("PULSE_SERVER");
  qputenv("PULSE_SERVER", "unix:" + dir.filePath(QStringLiteral("native")).toUtf8());
  DiagnosticsCapture log;
  EXPECT_EQ(AudioUtilities::volume(), 0.0f);
  EXPECT_TRUE(log.contains(QStringLiteral("The sound server did not answer in time")));
  EXPECT_TRUE(log.contains(QStringLiteral("Unknown device")));
  qputenv("PULSE_SERVER", saved);
}

// Nor does such a server hold up the window: it opens, and takes a move of
// its volume slider, while the sound server's requests still wait.
TEST_F(OutputVolume, StuckServerDoesNotHoldUpTheWindow) {
  FENLO_REQUIRE_DISPLAY();
  QTemporaryDir dir;
  QLocalServer stuck;
  ASSERT_TRUE(stuck.listen(dir.filePath(QStringLiteral("native"))));
  const QByteArray saved = qgetenv("PULSE_SERVER");
  qputenv("PULSE_SERVER", "unix:" + dir.filePath(QStringLiteral("native")).toUtf8());
  DiagnosticsCapture log;
  {
    BRNQTVideoWindowController controller;
    controller.sliderVolume()->setValue(500);
    EXPECT_FALSE(log.contains(QStringLiteral("The sound server did not answer in time")));
    EXPECT_EQ(controller.sliderVolume()->value(), 500);
  }
  // Every request gives up in the end, before the real server is back.
  finishSoundRequests();
  EXPECT_TRUE(log.contains(QStringLiteral("Requested volume 0.50")));
  EXPECT_TRUE(log.contains(QStringLiteral("The sound server did not answer in time")));
  qputenv("PULSE_SERVER", saved);
}

}  // namespace
