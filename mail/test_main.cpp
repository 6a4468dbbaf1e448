// The main of the mail program's tests: a sandbox of their own, an offscreen Qt application for the forms,
// pictures and sounds, and a dialog service that never waits for a person.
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
