// The main of the visual layer's tests: a sandbox of their own and an offscreen Qt application.
#include <gtest/gtest.h>

#include <QApplication>

#include "cmake/test_sandbox.h"

int main(int argc, char** argv) {
  TestSandbox sandbox;
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
