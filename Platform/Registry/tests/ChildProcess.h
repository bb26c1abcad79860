// Runs a helper program as a child process and collects its output (tests only).
#pragma once

#include <chrono>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace mc::test {

struct ChildResult {
  int exitCode = -1;
  std::string output;
};

// Starts the program with the arguments; the child inherits this process's environment.
inline pid_t StartChild(const std::vector<std::string>& args, int* outputFd) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  if (pid < 0) {
    close(pipeFds[0]);
    return -1;
  }
  *outputFd = pipeFds[0];
  return pid;
}

// Reads the child's output to its end and waits for it; a child silent for 60 s is ended.
inline ChildResult FinishChild(pid_t pid, int outputFd) {
  ChildResult result;
  char buffer[4096];
  while (true) {
    pollfd p{outputFd, POLLIN, 0};
    if (poll(&p, 1, 60000) <= 0) {
      kill(pid, SIGKILL);
      break;
    }
    ssize_t n = read(outputFd, buffer, sizeof buffer);
    if (n <= 0) break;
    result.output.append(buffer, static_cast<size_t>(n));
  }
  close(outputFd);
  int status = 0;
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  return result;
}

inline ChildResult RunChild(const std::vector<std::string>& args) {
  int fd = -1;
  pid_t pid = StartChild(args, &fd);
  if (pid < 0) return {};
  return FinishChild(pid, fd);
}

}  // namespace mc::test
