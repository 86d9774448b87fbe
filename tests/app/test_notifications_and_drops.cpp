// The process-wide notification centre, and paths dropped on the group list.
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QListView>
#include <QMimeData>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <thread>

#include "app/FenloMainWindow.h"
#include "base/Diagnostics.h"
#include "base/NotificationCenter.h"
#include "support_app.h"

using apptest::waitUntil;

// The observer belongs to `context`, which lives on the test's thread, so a post made on the
// worker has to cross threads before the lambda runs; that is why the lambda can fill plain locals
// without a lock.
TEST(NotificationCenterTest, PostFromAWorkerReachesTheObserverOnItsThread) {
  QObject context;
  NotificationCenter& center = NotificationCenter::defaultCenter();
  QList<double> seconds;
  bool onMainThread = true;
  const auto connection = center.addObserver(&context, "BRNQTVideoCurrentTimeUpdatedByPlayback", [&](const QVariant& object) {
    seconds.append(object.toDouble());
    // Joined with the old value, so one delivery on the wrong thread is not hidden by a later
    // correct one.
    onMainThread = onMainThread && QThread::currentThread() == context.thread();
  });
  std::thread([&center] {
    // Posted first, so a delivery by mistake would put 9.0 in the list and fail the comparison
    // with {1.5}.
    center.postNotificationName("BRNQTVideoCurrentTimeManuallyUpdated", 9.0);  // another name: not delivered
    center.postNotificationName("BRNQTVideoCurrentTimeUpdatedByPlayback", 1.5);
  }).join();
  ASSERT_TRUE(waitUntil([&] { return !seconds.isEmpty(); }, 5000));
  EXPECT_EQ(seconds, QList<double>{1.5});
  EXPECT_TRUE(onMainThread);
  // The centre outlives this test, while the lambda holds references to its locals.
  NotificationCenter::removeObserver(connection);
  center.postNotificationName("BRNQTVideoCurrentTimeUpdatedByPlayback", 2.5);
  // Gives a queued delivery of 2.5 its chance to run; without this the size could be 1 merely
  // because the event was still waiting.
  QCoreApplication::processEvents();
  EXPECT_EQ(seconds.size(), 1);
}

namespace {

// Plays a drag entering `target` and then the drop, both sent synchronously, so `data` stays the
// caller's and may live on its stack. Only the drop's acceptance is returned.
bool drop(QWidget* target, QMimeData* data) {
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &enter);
  QDropEvent event(QPointF(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &event);
  return event.isAccepted();
}

}  // namespace

TEST(GroupListDropTest, DroppedFoldersAreImportedAndAWebLinkAloneIsRefused) {
  FENLO_REQUIRE_TOOL("ffmpeg");
  Diagnostics::setStandardErrorEnabled(false);
  apptest::AppHome home;
  const QString one = home.folder("drop1");
  const QString two = home.folder("drop2");
  ASSERT_TRUE(apptest::makeClip(one + "/a.mov"));
  ASSERT_TRUE(apptest::makeClip(two + "/b.mov"));
  FenloController& controller = home.start(60000);
  QWidget* viewport = controller.windowMain()->tableLoadedFiles()->viewport();

  QMimeData link;
  link.setUrls({QUrl("https://example.invalid/clip.mov")});
  EXPECT_FALSE(drop(viewport, &link));

  QMimeData folders;
  folders.setUrls({QUrl::fromLocalFile(one), QUrl::fromLocalFile(two)});
  EXPECT_TRUE(drop(viewport, &folders));
  // Each dropped folder becomes its own group; a count of exactly two also shows that the link
  // added none.
  ASSERT_TRUE(waitUntil([&] { return controller.movieGroups().size() == 2; }));
  EXPECT_TRUE(waitUntil([&] { return controller.activeBackgroundThreads() == 2; }));  // the two watchers
  // Covers both drops: the link is refused without an alert.
  EXPECT_TRUE(home.alerts.isEmpty());
  Diagnostics::setStandardErrorEnabled(true);
}
