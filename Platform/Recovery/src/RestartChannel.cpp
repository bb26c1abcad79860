/*
 * Owns the program's end of the supervisor pipe: starts the supervisor, sends it registrations and
 * reports fatal signals. EnsureSupervisor must succeed before anything can be sent, since the
 * senders and the signal handler do nothing while g_channel is -1. g_lock serialises the start and
 * the ordinary messages; the signal handler takes no lock.
 */
#include "RestartChannel.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string>

extern char** environ;

namespace {

std::mutex g_lock;
// Write end of the pipe; read from the signal handler, so a plain int set once.
volatile int g_channel = -1;
const int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
struct sigaction g_previous[sizeof(kSignals) / sizeof(kSignals[0])];

std::string SupervisorPath() {
  Dl_info info;
  // The address of a function in this module tells which file it was loaded from; MC_BIN_DIR is
  // tried only when no executable supervisor lies beside it.
  if (dladdr(reinterpret_cast<void*>(&EnsureSupervisor), &info) != 0 && info.dli_fname != nullptr) {
    std::string path = info.dli_fname;
    size_t cut = path.find_last_of('/');
    std::string candidate = (cut == std::string::npos ? std::string(".") : path.substr(0, cut)) + "/mc_restart_supervisor";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  const char* bin = getenv("MC_BIN_DIR");
  if (bin != nullptr) {
    std::string candidate = std::string(bin) + "/mc_restart_supervisor";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::string();
}

std::string ProgramPath() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (n <= 0) return std::string();
  path[n] = 0;
  return path;
}

bool WriteAll(int fd, const void* data, size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = write(fd, bytes, size);
    // A signal may interrupt the write before any byte is sent; a short write continues with the
    // rest.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Async-signal-safe: one write, then the previous disposition and the signal again.
void OnFatalSignal(int signal) {
  int saved = errno;
  int fd = g_channel;
  if (fd >= 0) {
    char crash = 'C';
    ssize_t ignored = write(fd, &crash, 1);
    (void)ignored;
  }
  // Without putting the old disposition back first, the raise below would enter this handler again
  // without end.
  for (size_t i = 0; i < sizeof(kSignals) / sizeof(kSignals[0]); ++i)
    if (kSignals[i] == signal) sigaction(signal, &g_previous[i], nullptr);
  errno = saved;
  raise(signal);
}

}  // namespace

bool EnsureSupervisor() {
  std::lock_guard<std::mutex> guard(g_lock);
  if (g_channel >= 0) return true;
  std::string supervisor = SupervisorPath(), program = ProgramPath();
  if (supervisor.empty() || program.empty()) return false;
  int fds[2];
  // Close-on-exec keeps the write end out of the supervisor and other programs started later. A
  // copy there would hold the pipe open, and the supervisor would not see the end of file that
  // tells it the program is gone.
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // dup2 clears close-on-exec on the copy the supervisor reads.
  posix_spawn_file_actions_adddup2(&actions, fds[0], 3);
  std::string pid = std::to_string(getpid());
  const char* args[] = {supervisor.c_str(), "3", program.c_str(), pid.c_str(), nullptr};
  pid_t child = 0;
  int result = posix_spawn(&child, supervisor.c_str(), &actions, nullptr, const_cast<char**>(args), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With the supervisor holding the only read end, a write after its death fails instead of
  // filling the pipe.
  close(fds[0]);
  if (result != 0) {
    close(fds[1]);
    return false;
  }
  // The supervisor is not waited for: it outlives this process by design.
  signal(SIGPIPE, SIG_IGN);
  // Set only after a successful start, so a failed attempt leaves -1 and the next call tries
  // again.
  g_channel = fds[1];
  return true;
}

bool SendRegistration(DWORD flags, const std::string& commandLine) {
  std::lock_guard<std::mutex> guard(g_lock);
  if (g_channel < 0) return false;
  char header[9];
  header[0] = 'R';
  uint32_t length = static_cast<uint32_t>(commandLine.size());
  // Both numbers go in the machine's own byte order, as the supervisor reads them back into the
  // same types. The command line "-x" makes a message of 9 + 2 = 11 bytes.
  memcpy(header + 1, &flags, 4);
  memcpy(header + 5, &length, 4);
  return WriteAll(g_channel, header, sizeof(header)) && WriteAll(g_channel, commandLine.data(), commandLine.size());
}

bool SendUnregistration() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_channel >= 0 && WriteAll(g_channel, "U", 1);
}

void InstallCrashHandlers() {
  static std::once_flag once;
  // A second installation would save OnFatalSignal as its own previous handler, and the raise
  // would never reach the original one.
  std::call_once(once, [] {
    for (size_t i = 0; i < sizeof(kSignals) / sizeof(kSignals[0]); ++i) {
      struct sigaction action;
      memset(&action, 0, sizeof(action));
      action.sa_handler = &OnFatalSignal;
      sigemptyset(&action.sa_mask);
      // The signal stays unblocked inside the handler, so raise takes effect at once under the
      // restored disposition.
      action.sa_flags = SA_NODEFER;
      sigaction(kSignals[i], &action, &g_previous[i]);
    }
  });
}
