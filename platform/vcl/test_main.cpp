// The main of the visual layer's tests: a sandbox of their own, an offscreen Qt application, and a dialog
// service that never waits for a person (a box or modal form no test scripted fails the test).
#include <gtest/gtest.h>

#include <QApplication>

#include "cmake/test_sandbox.h"
#include "platform/rtl/files.h"
#include "platform/vcl/dialogs.h"

int main(int argc, char** argv) {
  TestSandbox sandbox;
  QApplication app(argc, argv);
  SetCommandLine(argc, argv);
  DialogService().SetUnattended(true);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
