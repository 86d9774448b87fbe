#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  // Without an X server (plain ctest, test listing) widgets still work
  // off screen; scripts/run-tests provides a real display.
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
