// The main of the desktop check: a sandbox of its own, then an X server and a window manager of its own at
// the size TAVELIN_DESKTOP_SIZE names (1280x800 unless it names another), and the Qt application on them.
// Where they cannot be had the tests skip, saying why. Listing the tests starts nothing.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <cstring>
#include <string>

#include "cmake/test_sandbox.h"
#include "platform/rtl/files.h"
#include "platform/vcl/desktop_session.h"
#include "platform/vcl/dialogs.h"

int main(int argc, char** argv) {
  TestSandbox sandbox;
  bool listing = false;
  for (int i = 1; i < argc; ++i) listing = listing || std::strncmp(argv[i], "--gtest_list_tests", 18) == 0;
  const char* size = std::getenv("TAVELIN_DESKTOP_SIZE");
  int width = 1280;
  int height = 800;
  if (size != nullptr && std::sscanf(size, "%dx%d", &width, &height) != 2) {
    width = 1280;
    height = 800;
  }
  DesktopSize() = std::to_string(width) + "x" + std::to_string(height);
  TDesktopSession desktop;
  if (listing) {
    DesktopUnavailable() = "listing only";
  } else if (!desktop.Start(width, height, sandbox.Root(), DesktopUnavailable())) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  int result = 0;
  {
    QApplication app(argc, argv);
    SetCommandLine(argc, argv);
    // On the desktop every window runs its own loop as it does for a person; the inspector closes them.
    DialogService().SetUnattended(!desktop.Running());
    testing::InitGoogleTest(&argc, argv);
    result = RUN_ALL_TESTS();
  }
  desktop.Stop();
  return result;
}
