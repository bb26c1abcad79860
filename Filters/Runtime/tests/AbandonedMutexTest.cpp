// A named mutex whose owner process died holding it is handed to the next waiter, who must release it.
#include <gtest/gtest.h>

#include <MediaRuntime/CAMMutex.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr char kChildVariable[] = "MC_ABANDON_MUTEX_CHILD";

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// Runs this program again with one test and the mutex name; waits (bounded) for it to end.
bool RunDyingChild(const std::string& mutexName, int* status) {
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (length <= 0) return false;
  self[length] = '\0';
  std::string filter = "--gtest_filter=AbandonedMutexChild.LockAndDie";
  std::string variable = std::string(kChildVariable) + "=" + mutexName;
  std::vector<char*> argv{self, &filter[0], nullptr};
  std::vector<char*> envp{&variable[0]};
  for (char** e = environ; *e; ++e) envp.push_back(*e);
  envp.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawn(&child, self, nullptr, nullptr, argv.data(), envp.data()) != 0) return false;
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  bool ended = true;
  if (pidfd >= 0) {
    pollfd p{pidfd, POLLIN, 0};
    ended = poll(&p, 1, 20000) == 1;
    close(pidfd);
  }
  if (!ended) kill(child, SIGKILL);  // a child process of the test, never a thread
  return waitpid(child, status, 0) == child && ended;
}

TEST(AbandonedMutexChild, LockAndDie) {
  const char* name = getenv(kChildVariable);
  if (!name) GTEST_SKIP() << "only run as the child of CAMMutex.AbandonedByADeadProcessIsAcquired";
  CAMMutex mutex(FALSE, Wide(name).c_str());
  if (!mutex.Lock(10000)) _exit(3);
  _exit(7);  // dies holding the mutex
}

TEST(CAMMutex, AbandonedByADeadProcessIsAcquired) {
  const std::string name = "MediaRuntimeAbandoned" + std::to_string(getpid());
  CAMMutex mutex(FALSE, Wide(name).c_str());
  int status = 0;
  ASSERT_TRUE(RunDyingChild(name, &status));
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(7, WEXITSTATUS(status));  // the child held the mutex when it ended

  EXPECT_TRUE(mutex.Lock(5000));
  EXPECT_TRUE(mutex.IsOwned());
  EXPECT_TRUE(mutex.Unlock());
  EXPECT_FALSE(mutex.IsOwned());
  // Released for real: another thread takes it at once.
  BOOL taken = FALSE;
  std::thread other([&] {
    CAMMutex second(FALSE, Wide(name).c_str());
    taken = second.Lock(0);
    if (taken) second.Unlock();
  });
  other.join();
  EXPECT_TRUE(taken);
}

}  // namespace
