#include <QApplication>

#include <gtest/gtest.h>

#include <clocale>

// Entry point of tests that draw with OpenGL (QOpenGLWidget): they need a
// real X server (scripts/run-tests starts Xvfb) and never fall back to the
// offscreen platform, which cannot host such widgets. Without DISPLAY the
// program only lists its tests; running them skips with the reason
// (see testsupport::requireDisplay).
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("FENLO_TEST_NO_DISPLAY", "1");
  } else {
    qputenv("QT_QPA_PLATFORM", "xcb");
  }
  QApplication app(argc, argv);
  // libmpv refuses to start under a locale whose decimal point is not '.'.
  std::setlocale(LC_NUMERIC, "C");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
