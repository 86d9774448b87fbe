// Importing a Sony XAVC S card (PRIVATE/M4ROOT): every clip is kept, sidecar
// or not, and the posters come from the card's own thumbnails where it has them.
#include <QColor>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>

#include <gtest/gtest.h>

#include "base/Diagnostics.h"
#include "support_app.h"

using apptest::AppHome;

namespace {

MovieGroupPtr groupFor(FenloController& controller, const QString& root) {
  for (const auto& group : controller.movieGroups())
    if (group->rootPath() == root) return group;
  return nullptr;
}

bool near(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) < 48 && std::abs(a.green() - b.green()) < 48 && std::abs(a.blue() - b.blue()) < 48;
}

class ImportM4rootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (CommandRunner::findExecutable("ffmpeg").isEmpty()) GTEST_SKIP() << "ffmpeg not installed";
    Diagnostics::setStandardErrorEnabled(false);
  }
  void TearDown() override { Diagnostics::setStandardErrorEnabled(true); }
  AppHome home;
};

}  // namespace

TEST_F(ImportM4rootTest, CardClipsAreKeptWithTheCardsThumbnailsAsPosters) {
  const QString cards = home.folder("Cärd 2024.06.14 shoot");
  QString why;
  if (!apptest::runFixture("cards_m4root.py", {cards}, &why)) GTEST_SKIP() << qPrintable(why);
  const QJsonObject manifest = QJsonDocument::fromJson(testsupport::readFile(cards + "/manifest.json")).object();
  FenloController& controller = home.start(60000);
  for (const char* family : {"consumer4k", "damaged"}) {
    QJsonObject card;
    for (const QJsonValue& value : manifest.value("cards").toArray())
      if (value.toObject().value("family").toString() == QLatin1String(family)) card = value.toObject();
    ASSERT_FALSE(card.isEmpty()) << family;
    const QString root = card.value("root").toString();
    controller.createGroupForItemAtPath(root, false);
    const MovieGroupPtr group = groupFor(controller, root);
    ASSERT_TRUE(group) << family;
    QHash<QString, QString> posters;
    for (const auto& movie : group->groupMovies()) posters.insert(movie->movieFilePath(), movie->imagePath());
    const QJsonArray clips = card.value("clips").toArray();
    // The clips and nothing else: no photo, thumbnail, sidecar or catalogue.
    EXPECT_EQ(posters.size(), clips.size()) << family;
    for (const QJsonValue& value : clips) {
      const QJsonObject clip = value.toObject();
      const QString path = clip.value("path").toString();
      SCOPED_TRACE(path.toStdString());
      ASSERT_TRUE(posters.contains(path));
      const QImage poster(posters.value(path));
      EXPECT_EQ(poster.size(), QSize(256, 144));
      const QString colour = clip.value("thumbnailColour").toString();
      // A thumbnail's solid colour fills the poster; the test picture does not.
      const bool fromThumbnail = near(poster.pixelColor(40, 40), QColor::fromString(colour)) &&
                                 near(poster.pixelColor(216, 104), QColor::fromString(colour));
      EXPECT_EQ(fromThumbnail, !colour.isEmpty()) << qPrintable(poster.pixelColor(40, 40).name());
    }
  }
}
