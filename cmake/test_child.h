// Tests that need a second process start one test of their own binary in it. Such a test belongs to a suite
// whose name ends in "Child": CTest never lists those suites (cmake/TavelinModule.cmake), so a child runs
// only when its parent starts it, and reads what it is to do from one environment variable.
#pragma once

#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <string>
#include <vector>

extern char** environ;

// Starts this binary running only Test ("Suite.Name"), with this process's environment and Variable set to
// Value; Actions (may be null) are applied in the child. The child's pid, or 0 when it could not start.
inline pid_t StartChildTest(const std::string& Test, const std::string& Variable, const std::string& Value,
                            const posix_spawn_file_actions_t* Actions = nullptr) {
  std::string self = "/proc/self/exe";
  std::string filter = "--gtest_filter=" + Test;
  std::vector<char*> argv = {&self[0], &filter[0], nullptr};
  std::vector<std::string> variables;
  const std::string prefix = Variable + "=";
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, prefix.c_str(), prefix.size()) != 0) variables.emplace_back(*e);
  }
  variables.push_back(prefix + Value);
  std::vector<char*> envp;
  for (std::string& v : variables) envp.push_back(&v[0]);
  envp.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawn(&child, self.c_str(), Actions, nullptr, argv.data(), envp.data()) != 0) return 0;
  return child;
}

// Waits for the child to end: its exit code, 128 + the signal that ended it, or -1 when it cannot be waited for.
inline int WaitForChildTest(pid_t Child) {
  int status = 0;
  if (Child == 0 || waitpid(Child, &status, 0) != Child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
