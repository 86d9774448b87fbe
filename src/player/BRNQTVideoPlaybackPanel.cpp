/*
 * Gives the control panel its styled frame and nothing more.
 */
#include "player/BRNQTVideoPlaybackPanel.h"

BRNQTVideoPlaybackPanel::BRNQTVideoPlaybackPanel(QWidget* parent) : QFrame(parent) {
  setFrameShape(QFrame::StyledPanel);
}
