#pragma once

#include <QFrame>

// The floating control panel of the player window: a tool window above it.
class BRNQTVideoPlaybackPanel : public QFrame {
  Q_OBJECT

 public:
  explicit BRNQTVideoPlaybackPanel(QWidget* parent = nullptr);

  bool openedOnce() const { return openedOnce_; }
  void setOpenedOnce(bool opened) { openedOnce_ = opened; }

 private:
  bool openedOnce_ = false;
};
