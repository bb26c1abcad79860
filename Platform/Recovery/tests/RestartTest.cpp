/*
 * Runs the program named by RESTART_CHILD with its standard output on a pipe and compares what the
 * whole chain of processes prints. The supervisor and the restarted run inherit that output, so
 * the end of file shows that all of them are done. The child crashes right after registering, so
 * the restarting cases need a low MC_RESTART_MIN_SECONDS in the environment.
 */
#include <gtest/gtest.h>

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

extern char** environ;

namespace {

// Runs the child and returns everything printed until the last writer of its output is gone (the
// child, its supervisor and a restarted run), at most 20 s.
std::string RunChild(const char* flags, const char* unregister, const char* ending, const char* commandLine,
                int* status) {
  const char* program = getenv("RESTART_CHILD");
  int out[2];
  if (program == nullptr || pipe(out) != 0) return "<no child>";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const char* args[] = {program, flags, unregister, ending, commandLine, nullptr};
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, program, &actions, nullptr, const_cast<char**>(args), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While this copy of the write end stayed open, the read below would never see the end of file
  // and each case would last the full 20 s.
  close(out[1]);
  std::string text;
  if (spawned == 0) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    char c;
    for (;;) {
      // Worked out again for each byte, so the limit covers the whole output.
      int left = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
      pollfd fd = {out[0], POLLIN, 0};
      if (left <= 0 || poll(&fd, 1, left) <= 0 || read(out[0], &c, 1) != 1) break;
      text += c;
    }
    // Reaps the direct child only; the supervisor and the restarted run are followed through the
    // pipe alone.
    waitpid(pid, status, 0);
  }
  close(out[0]);
  return text;
}

}  // namespace

TEST(ApplicationRestart, OnlyACrashOfARegisteredRunRestartsItWithItsCommandLine) {
  struct {
    const char* flags;
    const char* unregister;
    const char* ending;
    const char* commandLine;
    const char* output;
  } cases[] = {
      {"0", "0", "segv", "/file:\"my project.set\" -x", "registered\nrestarted [/file:my project.set] [-x]\n"},
      {"12", "0", "abort", "", "registered\nrestarted\n"},
      {"0", "0", "exit", "again", "registered\n"},
      {"1", "0", "segv", "again", "registered\n"},
      {"0", "1", "segv", "again", "registered\n"},
  };
  // Flags 12 are RESTART_NO_PATCH and RESTART_NO_REBOOT, which do not prevent a restart after a
  // crash. The last three cases each take away one condition: the crash, the permission to
  // restart, the registration.
  for (const auto& c : cases) {
    int status = 0;
    EXPECT_EQ(RunChild(c.flags, c.unregister, c.ending, c.commandLine, &status), c.output)
        << c.flags << " " << c.unregister << " " << c.ending;
  }
}
