// Tests whose second half runs in another process: this test program started again with one gtest filter.
// The child's own report decides: it passes only when it ran at least one case of the filter and none of
// them failed or was skipped, so a filter that matches nothing, or a child case that skips itself because
// its environment is missing, fails the parent instead of passing it.
#pragma once

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace mctest {

struct ChildOutcome {
  bool started = false;
  bool ended = false;   // ended by itself within the time allowed
  int exitCode = -1;    // -1 when it ended through a signal
  int ran = 0;          // cases that ran to completion
  int failed = 0;
  int skipped = 0;

  bool Passed() const { return started && ended && exitCode == 0 && ran > 0 && failed == 0 && skipped == 0; }
  std::string Describe() const {
    std::ostringstream s;
    s << "child started=" << started << " ended=" << ended << " exit=" << exitCode << " ran=" << ran
      << " failed=" << failed << " skipped=" << skipped;
    return s.str();
  }
};

inline int CountOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// Runs the cases that `filter` selects in a new process of this program with `extraEnv` ("NAME=value")
// added to the environment. A child that has not ended after `timeoutSeconds` is killed (it is a process
// of the test, never a thread) and counts as failed.
inline ChildOutcome RunChildTests(const std::string& filter, const std::vector<std::string>& extraEnv = {},
                                  int timeoutSeconds = 120) {
  ChildOutcome outcome;
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (length <= 0) return outcome;
  self[length] = '\0';

  char reportTemplate[] = "/tmp/mc-child-report-XXXXXX";
  const int reportFd = mkstemp(reportTemplate);
  if (reportFd < 0) return outcome;
  close(reportFd);
  const std::string report = reportTemplate;

  std::string filterArg = "--gtest_filter=" + filter;
  std::string outputArg = "--gtest_output=xml:" + report;
  std::vector<char*> argv{self, &filterArg[0], &outputArg[0], nullptr};
  std::vector<std::string> env = extraEnv;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(&e[0]);
  envp.push_back(nullptr);

  pid_t child = 0;
  if (posix_spawn(&child, self, nullptr, nullptr, argv.data(), envp.data()) != 0) {
    std::remove(report.c_str());
    return outcome;
  }
  outcome.started = true;
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  outcome.ended = true;
  if (pidfd >= 0) {
    pollfd p{pidfd, POLLIN, 0};
    outcome.ended = poll(&p, 1, timeoutSeconds * 1000) == 1;
    close(pidfd);
  }
  if (!outcome.ended) kill(child, SIGKILL);
  int status = 0;
  if (waitpid(child, &status, 0) == child && WIFEXITED(status)) outcome.exitCode = WEXITSTATUS(status);

  std::ifstream in(report);
  std::stringstream text;
  text << in.rdbuf();
  const std::string xml = text.str();
  outcome.ran = CountOf(xml, "result=\"completed\"");
  outcome.skipped = CountOf(xml, "result=\"skipped\"");
  outcome.failed = CountOf(xml, "<failure ");
  std::remove(report.c_str());
  return outcome;
}

// For EXPECT_TRUE: the child's cases ran and passed, or why not.
inline ::testing::AssertionResult ChildTestsPass(const std::string& filter,
                                                 const std::vector<std::string>& extraEnv = {}) {
  const ChildOutcome child = RunChildTests(filter, extraEnv);
  if (child.Passed()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << child.Describe();
}

}  // namespace mctest
