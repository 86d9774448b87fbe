#include <QCoreApplication>

#include <gtest/gtest.h>

// The application object makes this thread the main thread, as in Fenlo.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
