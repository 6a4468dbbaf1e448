// The sandbox every test process runs in: a drive C, a settings folder and a runtime folder of its own below
// the build tree, so that no test reads or writes the user's, and tests that CTest runs side by side never meet
// in one folder. Construct one at the top of a test main; the folders go when it is destroyed.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

class TestSandbox {
 public:
  TestSandbox() : root_(std::string(TAVELIN_TEST_SANDBOX) + "/run-" + std::to_string(getpid())) {
    // A folder of this name was left by an earlier process with this number that did not end normally (a
    // child a test killed): nothing of it may reach this run.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
    for (const char* folder : {"drive_c", "config", "runtime"}) {
      std::filesystem::create_directories(root_ + "/" + folder);
    }
    std::filesystem::permissions(root_ + "/runtime", std::filesystem::perms::owner_all);
    setenv("ZIMRA_DRIVE_C", (root_ + "/drive_c").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root_ + "/runtime").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // A seam that a test uses before installing it is named on the error output (platform/rtl/seams.h).
    setenv("TAVELIN_SEAM_CHECK", "1", 1);
    // The system's temporary folder holds the programs' mail box: a folder of the process's own (short, for
    // the sockets test servers make below it), which the children it starts inherit.
    const char* tmp = std::getenv("TMPDIR");
    if (tmp == nullptr || *tmp == '\0' || std::string(tmp) == "/tmp" || std::string(tmp) == "/tmp/") {
      temp_ = "/tmp/tavelin-test-" + std::to_string(getpid());
      std::filesystem::remove_all(temp_, ignored);
      std::filesystem::create_directories(temp_);
      setenv("TMPDIR", temp_.c_str(), 1);
    }
  }
  ~TestSandbox() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
    if (!temp_.empty()) std::filesystem::remove_all(temp_, ignored);
  }
  TestSandbox(const TestSandbox&) = delete;
  TestSandbox& operator=(const TestSandbox&) = delete;

  const std::string& Root() const { return root_; }

 private:
  std::string root_;
  std::string temp_;  // the temporary folder made for the process (empty: TMPDIR was set already)
};
