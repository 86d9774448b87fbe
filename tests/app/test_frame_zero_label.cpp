// On every clip of every generated card, the label both players show at
// frame 0 is the start timecode the list view and the metadata window show.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include "formats/ClipPlanner.h"
#include "player/BRNQTVideoWindowController.h"
#include "probe/MetadataDefinitions.h"
#include "support_app.h"
#include "timecode/TimecodeUtilities.h"
#include "ui/ClipFacts.h"

namespace {

QStringList clipsOf(const QJsonObject& manifest) {
  QStringList paths;
  for (const QJsonValue& clip : manifest.value("clips").toArray()) paths.append(clip.toObject().value("path").toString());
  for (const QJsonValue& card : manifest.value("cards").toArray()) {
    if (!card.isObject()) continue;
    for (const QJsonValue& clip : card.toObject().value("clips").toArray())
      paths.append(clip.toObject().value("path").toString());
  }
  return paths;
}

TEST(FrameZeroLabel, BothPlayersStartAtTheStartTimecodeTheViewsShow) {
  testsupport::TempDir dir;
  QStringList paths;
  for (const char* script : {"cards_p2_sony.py", "cards_other.py", "cards_m4root.py"}) {
    const QString out = dir.file(QString::fromLatin1(script).section('.', 0, 0));
    QString why;
    ASSERT_TRUE(apptest::runFixture(QString::fromLatin1(script), {out}, &why)) << qPrintable(why);
    paths += clipsOf(QJsonDocument::fromJson(testsupport::readFile(out + "/manifest.json")).object());
  }
  ASSERT_GE(paths.size(), 50);
  int prepared = 0;
  for (const QString& path : paths) {
    SCOPED_TRACE(qPrintable(path));
    const ClipPlan plan = ClipPlanner::planForPath(path);
    const ClipFacts facts = ClipFacts::gather(path);
    // The window of this process gets the plan; fenlo-player gets the facts
    // the load message carries and makes its plan from them.
    const ClipPlan sent = ClipPlan::fromSentFacts(path, plan.namedSoundFiles(), plan.startTimecode, plan.frameRate);
    for (const ClipPlan* player : {&plan, &sent}) {
      QString error;
      const std::optional<BRNQTVideoWindowController::PreparedClip> clip =
          BRNQTVideoWindowController::prepareClip(*player, nullptr, &error);
      if (!clip) continue;  // a damaged clip the players refuse
      ++prepared;
      EXPECT_EQ(clip->labels.labelAtFrame(0), facts.startTimecode) << (player == &plan ? "window" : "fenlo-player");
    }
    if (facts.metadata.contains(VolStartTimecode)) {
      EXPECT_EQ(facts.tableValues().value(VolStartTimecode).toString(), facts.startTimecode);
    }
  }
  EXPECT_GE(prepared, 2 * (paths.size() - 10));
}

}  // namespace
