// The main of the mail program's tests: a sandbox of their own (its home folder too, where the desktop's trash
// lies), an offscreen Qt application for the forms, pictures and sounds, and a dialog service that never waits for
// a person.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <filesystem>

#include "cmake/test_sandbox.h"
#include "platform/rtl/files.h"
#include "platform/vcl/dialogs.h"

int main(int argc, char** argv) {
  TestSandbox sandbox;
  const std::string home = sandbox.Root() + "/home";
  std::filesystem::create_directories(home + "/.local/share");
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
  QApplication app(argc, argv);
  SetCommandLine(argc, argv);
  DialogService().SetUnattended(true);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
