#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ui/GUIUtilities.h"

namespace {

// A transport box: buttons at the top, a slider inside a frame, a field and
// a check box inside a group box inside that frame.
struct TransportBox {
  QWidget box;
  QPushButton* play = new QPushButton(QStringLiteral("Play"), &box);
  QFrame* frame = new QFrame(&box);
  QSlider* slider = new QSlider(frame);
  QGroupBox* group = new QGroupBox(frame);
  QLineEdit* timecode = new QLineEdit(group);
  QCheckBox* loop = new QCheckBox(group);
  QPushButton* stop = new QPushButton(QStringLiteral("Stop"), &box);
};

}  // namespace

TEST(GUIUtilities, DisablesEveryControlAtAnyDepthButNotTheContainers) {
  TransportBox t;
  GUIUtilities::setEnabledStatusOfAllSubviewsInView(&t.box, false);
  for (QWidget* control : {static_cast<QWidget*>(t.play), static_cast<QWidget*>(t.slider), static_cast<QWidget*>(t.timecode),
                           static_cast<QWidget*>(t.loop), static_cast<QWidget*>(t.stop)}) {
    EXPECT_FALSE(control->isEnabled()) << control->metaObject()->className();
  }
  EXPECT_TRUE(t.box.isEnabled());
  EXPECT_TRUE(t.frame->isEnabled());
  EXPECT_TRUE(t.group->isEnabled());

  GUIUtilities::setEnabledStatusOfAllSubviewsInView(&t.box, true);
  EXPECT_TRUE(t.slider->isEnabled());
  EXPECT_TRUE(t.loop->isEnabled());
  GUIUtilities::setEnabledStatusOfAllSubviewsInView(nullptr, false);  // no view: nothing happens
}

TEST(GUIUtilities, AllChildrenDepthFirstInOrder) {
  TransportBox t;
  const QList<QWidget*> expected = {t.play, t.frame, t.slider, t.group, t.timecode, t.loop, t.stop};
  EXPECT_EQ(GUIUtilities::allChildrenForView(&t.box), expected);
  EXPECT_TRUE(GUIUtilities::allChildrenForView(t.stop).isEmpty());
  EXPECT_TRUE(GUIUtilities::isControl(t.play));
  EXPECT_FALSE(GUIUtilities::isControl(t.frame));
  QLabel label;
  EXPECT_TRUE(GUIUtilities::isControl(&label));
}

TEST(GUIUtilities, SharedInstanceIsOneObjectAcrossThreads) {
  std::atomic<GUIUtilities*> fromWorker{nullptr};
  std::thread worker([&] { fromWorker = &GUIUtilities::sharedInstance(); });
  GUIUtilities* fromMain = &GUIUtilities::sharedInstance();
  worker.join();
  EXPECT_EQ(fromMain, fromWorker.load());
}
