// Tests that need a second process start one test of their own binary in it. Such a test belongs to a suite
// whose name ends in "Child": CTest never lists those suites (cmake/TavelinModule.cmake), so a child runs
// only when its parent starts it, and reads what it is to do from one environment variable.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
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

// A child test that answers commands: each goes one a line to its standard input, each answer comes back one a
// line from its descriptor 3 (AnswerCommands is the child's side). The destructor closes both pipes and waits
// for the child; its exit code is then in ExitCode.
class TCommandChild {
 public:
  TCommandChild(const std::string& Test, const std::string& Variable, const std::string& Value) {
    int commands[2], answers[2];
    if (pipe(commands) != 0) return;
    if (pipe(answers) != 0) {
      close(commands[0]);
      close(commands[1]);
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, commands[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, answers[1], 3);
    posix_spawn_file_actions_addclose(&actions, commands[1]);
    posix_spawn_file_actions_addclose(&actions, answers[0]);
    FChild = StartChildTest(Test, Variable, Value, &actions);
    posix_spawn_file_actions_destroy(&actions);
    close(commands[0]);
    close(answers[1]);
    FCommands = fdopen(commands[1], "w");
    FAnswers = fdopen(answers[0], "r");
  }
  ~TCommandChild() { Finish(); }
  TCommandChild(const TCommandChild&) = delete;
  TCommandChild& operator=(const TCommandChild&) = delete;

  // The child's answer to Command, "no child" when it did not start, "no answer" when it ended first.
  std::string Ask(const std::string& Command) {
    if (FChild == 0 || FCommands == nullptr || FAnswers == nullptr) return "no child";
    std::fprintf(FCommands, "%s\n", Command.c_str());
    std::fflush(FCommands);
    char line[256] = {};
    if (std::fgets(line, sizeof line, FAnswers) == nullptr) return "no answer";
    std::string answer(line);
    while (!answer.empty() && answer.back() == '\n') answer.pop_back();
    return answer;
  }

  // Closes the pipes and waits for the child: its exit code as WaitForChildTest gives it.
  int Finish() {
    if (FCommands != nullptr) std::fclose(FCommands);
    if (FAnswers != nullptr) std::fclose(FAnswers);
    FCommands = FAnswers = nullptr;
    if (FChild != 0) {
      ExitCode = WaitForChildTest(FChild);
      FChild = 0;
    }
    return ExitCode;
  }

  int ExitCode = -1;

 private:
  pid_t FChild = 0;
  FILE* FCommands = nullptr;
  FILE* FAnswers = nullptr;
};

// The child's side of TCommandChild: answers every line of standard input with Answer's text on descriptor 3
// until the input ends. False when descriptor 3 is not open.
inline bool AnswerCommands(const std::function<std::string(const std::string&)>& Answer) {
  FILE* answers = fdopen(3, "w");
  if (answers == nullptr) return false;
  char line[256] = {};
  while (std::fgets(line, sizeof line, stdin) != nullptr) {
    std::string command(line);
    while (!command.empty() && command.back() == '\n') command.pop_back();
    std::fprintf(answers, "%s\n", Answer(command).c_str());
    std::fflush(answers);
  }
  std::fclose(answers);
  return true;
}
