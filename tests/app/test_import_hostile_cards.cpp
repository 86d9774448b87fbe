// The hostile cards of the probe's tests imported through the window's
// import: each import ends within the wait's own time-out with the clips it
// should have, and the main thread serves a timer all along.
#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include "base/Diagnostics.h"
#include "support/HostileCards.h"
#include "support_app.h"

using apptest::AppHome;
using apptest::waitUntil;

namespace {

MovieGroupPtr groupFor(FenloController& controller, const QString& root) {
  for (const auto& group : controller.movieGroups())
    if (group->rootPath() == root) return group;
  return nullptr;
}

// The group's clips relative to its root, sorted.
QStringList relativeClips(const MovieGroupPtr& group) {
  const QDir root(group->rootPath());
  QStringList paths;
  for (const auto& movie : group->groupMovies()) paths.append(root.relativeFilePath(movie->movieFilePath()));
  paths.sort();
  return paths;
}

class ImportHostileCardsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (CommandRunner::findExecutable("ffmpeg").isEmpty()) GTEST_SKIP() << "ffmpeg not installed";
    Diagnostics::setStandardErrorEnabled(false);
  }
  void TearDown() override { Diagnostics::setStandardErrorEnabled(true); }
  AppHome home;
};

}  // namespace

TEST_F(ImportHostileCardsTest, EachCardEndsWithItsClipsWhileTheWindowServesATimer) {
  const QString media = home.folder("media") + "/clip.mp4";
  ASSERT_TRUE(apptest::makeClip(media, 0.5));
  const QByteArray clip = testsupport::readFile(media);

  const QString special = home.folder("special");
  QStringList named;
  ASSERT_TRUE(hostilecards::makeSpecialFiles(special, &named));
  const QString deep = home.folder("deep");
  constexpr int kDepth = 10000;  // one clip within PATH_MAX, one far beyond
  ASSERT_TRUE(hostilecards::makeDeepChain(deep, kDepth, {100, kDepth}, clip));
  const QString names = home.folder("names");
  ASSERT_TRUE(hostilecards::makeNamesThatAreNotUtf8(names, clip));
  const QString empty = home.folder("empty");
  ASSERT_TRUE(hostilecards::makeEmptyMxfFiles(empty, 2000));

  // One XDCAM EX card as generated and a copy whose first sidecar holds 250
  // nested matching elements around 3 MB: both import the same clips.
  const QString cards = home.folder("cards");
  QString why;
  if (!apptest::runFixture("cards_p2_sony.py", {cards}, &why)) GTEST_SKIP() << qPrintable(why);
  const QJsonObject manifest = QJsonDocument::fromJson(testsupport::readFile(cards + "/manifest.json")).object();
  QJsonObject ex;
  for (const QJsonValue& card : manifest.value("cards").toArray())
    if (card.toObject().value("family").toString() == "xdcamex") ex = card.toObject();
  ASSERT_FALSE(ex.isEmpty());
  const QString plain = ex.value("root").toString();
  const QString nested = home.root.file("nested card");
  testsupport::runTool("cp", {"-a", plain, nested});
  const QString sidecar = ex.value("clips").toArray().at(0).toObject().value("sidecar").toString();
  ASSERT_TRUE(sidecar.startsWith(plain + "/"));
  ASSERT_TRUE(hostilecards::nestXdcamExSidecar(nested + sidecar.mid(plain.size()), 250, 3 * 1024 * 1024));

  FenloController& controller = home.start(60000);
  const MovieGroupPtr reference = [&] {
    controller.createGroupForItemAtPath(plain, false);
    return groupFor(controller, plain);
  }();
  ASSERT_TRUE(reference);
  ASSERT_FALSE(reference->groupMovies().isEmpty());

  const struct {
    QString root;
    QStringList clips;  // relative to the root
  } cases[] = {
      {special, {}},
      {deep, {QStringList(100, QStringLiteral("d")).join('/') + "/CLIP.MP4"}},
      {names, {QStringLiteral("good.MP4")}},
      {empty, {}},
      {nested, relativeClips(reference)},
  };
  int ticksWhileImporting = 0;
  bool importing = false;
  QTimer timer;
  timer.setInterval(0);
  QObject::connect(&timer, &QTimer::timeout, [&] { ticksWhileImporting += importing ? 1 : 0; });
  timer.start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.root.toStdString());
    importing = true;
    const qsizetype alertsBefore = home.alerts.size();
    ASSERT_EQ(controller.importPaths({c.root}, true), QStringList{c.root});
    if (c.clips.isEmpty()) {
      // A card without clips leaves no group, only its alert.
      ASSERT_TRUE(waitUntil([&] { return home.alerts.mid(alertsBefore).filter("No Video Found").size() == 1; }, 60000));
      EXPECT_EQ(groupFor(controller, c.root), nullptr);
    } else {
      ASSERT_TRUE(waitUntil([&] { return groupFor(controller, c.root) != nullptr; }, 60000));
      EXPECT_EQ(relativeClips(groupFor(controller, c.root)), c.clips);
    }
    importing = false;
  }
  EXPECT_GT(ticksWhileImporting, 0);
  // The user hears of the names left out and of the cards without clips.
  const QStringList expected = {
      "No Video Found|No playable videos were found at the path " + special + ", so no group was made.",
      "Names Skipped|1 name at the path " + deep +
          " was left out: its bytes are not valid UTF-8 or its path is too long to open.",
      "Names Skipped|3 names at the path " + names +
          " were left out: their bytes are not valid UTF-8 or their paths are too long to open.",
      "No Video Found|No playable videos were found at the path " + empty + ", so no group was made.",
  };
  EXPECT_TRUE(waitUntil([&] { return home.alerts.size() >= expected.size(); }, 10000));
  EXPECT_EQ(home.alerts, expected);
}
