// What the system layer's file tests share: a folder of each test's own, C:\<Area>\<test name>, its host folder
// made empty before the test and removed after it, and a body run in a forked child. Header only; the tests'
// thread alone uses it.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/rtl/host_path.h"
#include "platform/rtl/sys_types.h"

namespace os_test {

// Runs Body in a forked child: its exit code, or -1 when a signal ended it.
inline int InChild(const std::function<int()>& Body) {
  const pid_t pid = fork();
  if (pid == 0) _exit(Body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class FolderTest : public ::testing::Test {
 protected:
  explicit FolderTest(const char* Area) : FArea(Area) {}

  void SetUp() override {
    dir_ = AnsiString("C:\\") + FArea + "\\" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    host_ = HostPath(dir_);
    std::filesystem::remove_all(host_);
    std::filesystem::create_directories(host_);
  }
  void TearDown() override { std::filesystem::remove_all(host_); }

  // A name in the test's folder, as the program spells it and as the host's file system does.
  AnsiString Path(const AnsiString& Name) const { return dir_ + "\\" + Name; }
  std::string Host(const AnsiString& Name) const { return HostPath(Path(Name)); }

  AnsiString dir_;
  std::string host_;

 private:
  const char* FArea;
};

}  // namespace os_test
