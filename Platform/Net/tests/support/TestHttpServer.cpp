#include "TestHttpServer.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

extern char** environ;

TestHttpServer::TestHttpServer(const std::string& root) : m_pid(-1), m_input(-1), m_port(0) {
  int toChild[2], fromChild[2];
  if (pipe(toChild) != 0) return;
  if (pipe(fromChild) != 0) {
    close(toChild[0]);
    close(toChild[1]);
    return;
  }
  std::string script = std::string(MC_TEST_HTTP_SERVER);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
  posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
  posix_spawn_file_actions_addclose(&actions, toChild[1]);
  posix_spawn_file_actions_addclose(&actions, fromChild[0]);
  const char* argv[] = {"python3", script.c_str(), root.c_str(), nullptr};
  pid_t pid = -1;
  int spawned = posix_spawnp(&pid, "python3", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(toChild[0]);
  close(fromChild[1]);
  m_input = toChild[1];
  if (spawned != 0) {
    close(fromChild[0]);
    return;
  }
  m_pid = pid;
  std::string line;
  pollfd ready = {fromChild[0], POLLIN, 0};
  while (line.find('\n') == std::string::npos && poll(&ready, 1, 20000) > 0) {
    char buffer[32];
    ssize_t n = read(fromChild[0], buffer, sizeof(buffer));
    if (n <= 0) break;
    line.append(buffer, n);
  }
  close(fromChild[0]);
  m_port = atoi(line.c_str());
}

TestHttpServer::~TestHttpServer() {
  if (m_input >= 0) close(m_input);
  if (m_pid > 0) {
    // The server stops when its input closes; a bounded wait, then it is ended.
    for (int i = 0; i < 200; ++i) {
      if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) return;
      usleep(25000);
    }
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
}

std::wstring TestHttpServer::Url(const std::wstring& path) const {
  return L"http://127.0.0.1:" + std::to_wstring(m_port) + path;
}
