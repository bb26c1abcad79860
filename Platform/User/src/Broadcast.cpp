// Every process that has windows binds a datagram socket named after its process id in a folder of
// the user's own (mode 0700; MC_BROADCAST_DIR overrides it). A broadcast of a registered message sends
// the message's name and its two numbers to every other socket there; the receiver turns the name back
// into its own number and posts the message to its top-level windows. Only names and numbers cross:
// pointers in wParam or lParam mean nothing in another process.
#include "Broadcast.h"

#include <Win32/DebugApi.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <mutex>
#include <poll.h>
#include <string>
#include <thread>

namespace {
constexpr uint32_t kMagic = 0x4D434258;  // "MCBX"
constexpr size_t kMaxName = 255;

struct Packet {
  uint32_t magic;
  uint32_t nameLength;  // UTF-32 characters
  uint64_t wParam;
  int64_t lParam;
  uint32_t name[kMaxName];
};

std::string Folder() {
  if (const char* dir = std::getenv("MC_BROADCAST_DIR")) return dir;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string base = runtime && *runtime ? runtime : "/tmp";
  return base + "/mattecraft-messages-" + std::to_string(getuid());
}

// The folder must be ours and closed to others; it is made when missing.
bool PrepareFolder(const std::string& folder) {
  mkdir(folder.c_str(), 0700);
  struct stat st {};
  if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077)) {
    OutputDebugStringW(L"Broadcast folder is missing, not owned by this user or open to others; broadcasts disabled\n");
    return false;
  }
  return true;
}

sockaddr_un Address(const std::string& path) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strncpy(a.sun_path, path.c_str(), sizeof(a.sun_path) - 1);
  return a;
}

struct Listener {
  std::mutex lock;
  bool exitRegistered = false;
  std::string folder;  // where the socket was made ("" before)
  int fd = -1;
  std::string path;
  std::atomic<bool> stop{false};
  std::thread thread;
};
Listener& L() {
  static Listener* l = new Listener;
  return *l;
}

void Receive() {
  Listener& l = L();
  while (!l.stop.load()) {
    pollfd p{l.fd, POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) continue;
    Packet packet{};
    ssize_t n = recv(l.fd, &packet, sizeof(packet), 0);
    if (n < static_cast<ssize_t>(offsetof(Packet, name)) || packet.magic != kMagic || packet.nameLength == 0 ||
        packet.nameLength > kMaxName || n < static_cast<ssize_t>(offsetof(Packet, name) + packet.nameLength * 4))
      continue;  // not one of ours
    std::wstring name;
    for (uint32_t i = 0; i < packet.nameLength; ++i) name += static_cast<wchar_t>(packet.name[i]);
    UINT msg = RegisterWindowMessageW(name.c_str());
    // Posted here only: passing it on would echo it back and forth between processes.
    if (msg) PostToAllTopLevelWindows(msg, static_cast<WPARAM>(packet.wParam), static_cast<LPARAM>(packet.lParam));
  }
}

void Stop(Listener& l) {
  l.stop = true;
  if (l.thread.joinable()) l.thread.join();  // the receive loop wakes at least every 200 ms
  if (l.fd >= 0) {
    close(l.fd);
    unlink(l.path.c_str());
  }
  l.fd = -1;
  l.stop = false;
}

void StopListener() {
  Listener& l = L();
  std::lock_guard<std::mutex> guard(l.lock);
  Stop(l);
}
}  // namespace

void StartBroadcastListener() {
  Listener& l = L();
  std::lock_guard<std::mutex> guard(l.lock);
  std::string folder = Folder();
  if (folder == l.folder) return;
  Stop(l);  // the folder was changed (MC_BROADCAST_DIR): listen there from now on
  l.folder = folder;
  if (!PrepareFolder(folder)) return;
  l.path = folder + "/" + std::to_string(getpid()) + ".sock";
  unlink(l.path.c_str());  // left by an earlier process with this id
  l.fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un a = Address(l.path);
  if (l.fd < 0 || bind(l.fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
    OutputDebugStringW(L"Broadcast listener could not bind its socket\n");
    if (l.fd >= 0) close(l.fd);
    l.fd = -1;
    return;
  }
  chmod(l.path.c_str(), 0600);
  l.thread = std::thread(Receive);
  if (!l.exitRegistered) {
    l.exitRegistered = true;
    std::atexit(StopListener);
  }
}

void BroadcastToOtherProcesses(UINT msg, WPARAM wParam, LPARAM lParam) {
  std::wstring name = RegisteredMessageName(msg);
  if (name.empty() || name.size() > kMaxName) return;
  std::string folder = Folder();
  if (!PrepareFolder(folder)) return;
  Packet packet{};
  packet.magic = kMagic;
  packet.nameLength = static_cast<uint32_t>(name.size());
  packet.wParam = wParam;
  packet.lParam = lParam;
  for (size_t i = 0; i < name.size(); ++i) packet.name[i] = static_cast<uint32_t>(name[i]);
  size_t size = offsetof(Packet, name) + name.size() * 4;
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  std::string own = std::to_string(getpid()) + ".sock";
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      std::string file = entry->d_name;
      if (file == own || file.size() < 6 || file.compare(file.size() - 5, 5, ".sock") != 0) continue;
      std::string path = folder + "/" + file;
      sockaddr_un a = Address(path);
      if (sendto(fd, &packet, size, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&a), sizeof(a)) < 0 &&
          errno == ECONNREFUSED)
        unlink(path.c_str());  // nobody listens there any more: its process is gone
    }
    closedir(dir);
  }
  close(fd);
}
