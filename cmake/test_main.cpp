// The main of every test binary. Each test process gets a drive C, a settings folder and a runtime folder of
// its own below the build tree, so that no test reads or writes the user's, and tests that CTest runs side by
// side never meet in one folder. The folders go when the process ends.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
  const std::string sandbox = std::string(TAVELIN_TEST_SANDBOX) + "/run-" + std::to_string(getpid());
  for (const char* folder : {"drive_c", "config", "runtime"}) {
    std::filesystem::create_directories(sandbox + "/" + folder);
  }
  std::filesystem::permissions(sandbox + "/runtime", std::filesystem::perms::owner_all);
  setenv("ZIMRA_DRIVE_C", (sandbox + "/drive_c").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (sandbox + "/config").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (sandbox + "/runtime").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  std::error_code ignored;
  std::filesystem::remove_all(sandbox, ignored);
  return result;
}
