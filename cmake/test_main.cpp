// The main of every test binary: each binary gets a drive C, a settings folder and a runtime folder of its
// own below the build tree, so that no test reads or writes the user's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  const std::string sandbox = TAVELIN_TEST_SANDBOX;
  setenv("ZIMRA_DRIVE_C", (sandbox + "/drive_c").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (sandbox + "/config").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (sandbox + "/runtime").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
