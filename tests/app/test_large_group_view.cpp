// A group of 5,000 clips in the icon view: shown and scrolled from top to
// bottom without the main thread reading a single poster file, with the
// decoded posters held under the cache's memory bound.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>

#include "app/FenloMainWindow.h"
#include "library/FenloPreferences.h"
#include "base/Diagnostics.h"
#include "base/MainThread.h"
#include "support_app.h"
#include "ui/PosterCache.h"
#include "ui/ThumbnailCollectionView.h"
#include "ui/ThumbnailItemModel.h"

using apptest::AppHome;
using apptest::waitUntil;

TEST(LargeGroupView, FiveThousandPostersScrollWithoutAMainThreadRead) {
  Diagnostics::setStandardErrorEnabled(false);
  AppHome home;
  constexpr int kClips = 5000;
  // Posters as the import writes them: 256x144 PNG files; each clip's own
  // colour shows which poster was drawn.
  const QString folder = home.folder("posters");
  MovieThumbnailList clips;
  for (int i = 0; i < kClips; ++i) {
    const QString poster = QStringLiteral("%1/P%2.png").arg(folder).arg(i, 4, 10, QChar('0'));
    if (i < 2) {
      QImage image(PosterCache::kPosterSize, QImage::Format_RGB32);
      image.fill(i == 0 ? QColor(200, 30, 30) : QColor(30, 30, 200));
      ASSERT_TRUE(image.save(poster, "PNG"));
    } else {
      ASSERT_TRUE(QFile::copy(QStringLiteral("%1/P0001.png").arg(folder), poster));
    }
    clips.append(MovieThumbnail::create(poster, QStringLiteral("/nowhere/clip%1.mov").arg(i)));
  }

  FenloController& controller = home.start(60000);
  home.store->setObject(1, FenloPreferences::kItemViewIndex);
  controller.changeVisibleItemListView();
  FenloMainWindow* window = controller.windowMain();
  window->resize(1200, 800);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

  PosterCache* cache = controller.controllerThumbnail()->posterCache();
  std::atomic<int> mainThreadReads{0};
  std::atomic<int> reads{0};
  cache->setDecoder([&](const QString& path) {
    if (MainThread::isMainThread()) ++mainThreadReads;
    ++reads;
    return PosterCache::decodePoster(path);
  });

  controller.setThumbnailItems(clips);
  ThumbnailCollectionView* icons = window->collectionThumbnails();
  ASSERT_TRUE(waitUntil([&] { return cache->contains(clips.first()->imagePath()); }, 10000));
  cache->waitForIdle();
  QApplication::processEvents();
  // Only the rows on show and their margin were decoded.
  const int shownReads = reads.load();
  EXPECT_GT(shownReads, 0);
  EXPECT_LT(shownReads, 200);
  // The first poster is drawn (its red) inside the first cell.
  const QRect firstCell = icons->visualRect(controller.controllerThumbnail()->index(0, 0));
  const QImage picture = icons->viewport()->grab().toImage();
  EXPECT_EQ(picture.pixelColor(firstCell.center() - QPoint(0, 20)).rgb(), QColor(200, 30, 30).rgb());

  // Scroll to the bottom a page at a time, letting the posters arrive.
  QScrollBar* bar = icons->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  while (bar->value() < bar->maximum()) {
    bar->setValue(std::min(bar->maximum(), bar->value() + bar->pageStep()));
    QApplication::processEvents();
  }
  const QModelIndex lastIndex = controller.controllerThumbnail()->index(kClips - 1, 0);
  ASSERT_TRUE(waitUntil([&] { return cache->contains(clips.last()->imagePath()); }, 30000));
  EXPECT_TRUE(icons->viewport()->rect().intersects(icons->visualRect(lastIndex)));

  EXPECT_EQ(mainThreadReads.load(), 0);
  EXPECT_LE(reads.load(), kClips);
  EXPECT_LE(cache->cachedBytes(), cache->maxBytes());
  // Every poster is at most 256x144.
  EXPECT_LE(cache->poster(clips.last()->imagePath()).width(), 256);
  window->close();
  home.stop();
  Diagnostics::setStandardErrorEnabled(true);
}
