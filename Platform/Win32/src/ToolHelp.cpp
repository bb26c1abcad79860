/*
 * Takes a one-time picture of the processes and of one process's modules from the text under
 * /proc, then hands it out entry by entry. CreateToolhelp32Snapshot does all the reading up front
 * and stores the sorted results in a Snapshot behind a handle, so later changes in the system do
 * not show. The First and Next functions share one template that looks the handle up and copies
 * out the entry at a cursor. The process and module cursors are separate but live in the snapshot,
 * so callers sharing a handle also share its position.
 */
#include <Win32/ToolHelp.h>
#include <Win32/WinError.h>

#include <dirent.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Errno.h"
#include "HandleTable.h"
#include "KernelObject.h"
#include "Utf.h"

using namespace mc::win32;

namespace {

class Snapshot : public KernelObject {
 public:
  Snapshot() : KernelObject(ObjectKind::Snapshot) {}
  std::vector<PROCESSENTRY32W> processes;
  std::vector<MODULEENTRY32W> modules;
  // Index of the entry to hand out next; it equals the list size once the walk is over. A fresh
  // snapshot starts at 0, so a Next call without a First call yields the first entry.
  size_t nextProcess = 0;
  size_t nextModule = 0;
};

// Size counts the terminator and must be at least 1. Longer text is cut to size - 1 characters:
// with 260, a name of 300 keeps 259.
void CopyName(WCHAR* out, size_t size, const std::string& text) {
  std::wstring wide = Utf8ToWide(text);
  if (wide.size() >= size) wide.resize(size - 1);
  wmemcpy(out, wide.c_str(), wide.size() + 1);
}

// Without a slash, npos + 1 wraps to 0 and the whole text is returned.
std::string BaseName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

bool ReadProcess(DWORD pid, PROCESSENTRY32W* entry) {
  std::string root = "/proc/" + std::to_string(pid);
  std::ifstream status(root + "/status");
  if (!status) return false;
  *entry = PROCESSENTRY32W{};
  entry->dwSize = sizeof(PROCESSENTRY32W);
  entry->th32ProcessID = pid;
  entry->pcPriClassBase = 8;
  std::string line, name;
  while (std::getline(status, line)) {
    if (line.compare(0, 5, "Name:") == 0) name = line.substr(line.find_first_not_of(" \t", 5));
    else if (line.compare(0, 5, "PPid:") == 0) entry->th32ParentProcessID = static_cast<DWORD>(atol(line.c_str() + 5));
    else if (line.compare(0, 8, "Threads:") == 0) entry->cntThreads = static_cast<DWORD>(atol(line.c_str() + 8));
  }
  // The program's file name; the short kernel name when the program cannot be read.
  char exe[PATH_MAX];
  // readlink adds no terminator, so the string below is built from the returned length.
  ssize_t n = readlink((root + "/exe").c_str(), exe, sizeof exe - 1);
  if (n > 0) {
    std::string path(exe, static_cast<size_t>(n));
    // Linux adds this suffix to the link target once the program file has been unlinked;
    // "/usr/bin/app (deleted)" must still give "app".
    const std::string deleted = " (deleted)";
    if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
      path.resize(path.size() - deleted.size());
    name = BaseName(path);
  }
  CopyName(entry->szExeFile, MAX_PATH, name);
  return true;
}

// The program and the shared libraries mapped with an executable part, in the order of the map.
bool ReadModules(DWORD pid, std::vector<MODULEENTRY32W>* modules) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  if (!maps) return false;
  struct Range {
    uintptr_t start, end;
    bool executable;
    size_t order;
  };
  // A file usually has several mappings with different permissions, which are merged here into one
  // range per path. Order remembers the first appearance, because the map itself sorts by path.
  std::map<std::string, Range> files;
  std::string line;
  size_t order = 0;
  bool any = false;
  while (std::getline(maps, line)) {
    any = true;
    std::istringstream in(line);
    std::string range, perms, offset, device, inode, path;
    in >> range >> perms >> offset >> device >> inode;
    // Reading the rest of the line keeps paths that contain spaces whole; the padding before the
    // path is removed below.
    std::getline(in, path);
    size_t first = path.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    path = path.substr(first);
    // Skips entries that are not files, such as [heap] and [stack].
    if (path[0] != '/') continue;
    uintptr_t start = std::strtoull(range.c_str(), nullptr, 16);
    uintptr_t end = std::strtoull(range.c_str() + range.find('-') + 1, nullptr, 16);
    auto it = files.find(path);
    if (it == files.end()) {
      files[path] = Range{start, end, perms.find('x') != std::string::npos, order++};
    } else {
      // For example, 1000-2000 without x and 2000-5000 with x become base 0x1000, size 0x4000,
      // executable.
      it->second.start = std::min(it->second.start, start);
      it->second.end = std::max(it->second.end, end);
      it->second.executable = it->second.executable || perms.find('x') != std::string::npos;
    }
  }
  if (!any) return false;  // unreadable (another user's process)
  std::vector<std::pair<size_t, MODULEENTRY32W>> ordered;
  for (const auto& [path, r] : files) {
    if (!r.executable) continue;
    MODULEENTRY32W entry{};
    entry.dwSize = sizeof(MODULEENTRY32W);
    entry.th32ModuleID = 1;
    entry.th32ProcessID = pid;
    entry.GlblcntUsage = entry.ProccntUsage = 0xFFFF;
    // This is an address in the inspected process, so it can be dereferenced here only when pid is
    // the caller's own.
    entry.modBaseAddr = reinterpret_cast<BYTE*>(r.start);
    entry.modBaseSize = static_cast<DWORD>(r.end - r.start);
    entry.hModule = reinterpret_cast<HMODULE>(r.start);
    CopyName(entry.szModule, MAX_MODULE_NAME32 + 1, BaseName(path));
    CopyName(entry.szExePath, MAX_PATH, path);
    ordered.emplace_back(r.order, entry);
  }
  std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& item : ordered) modules->push_back(item.second);
  return true;
}

// The two member pointers choose the list and its cursor, so one body serves both kinds of entry.
// The caller sets dwSize before the first call; the copied entry carries the same size, so the
// structure can go straight into the next call.
template <typename Entry>
BOOL Next(HANDLE handle, Entry* entry, bool first, std::vector<Entry> Snapshot::*list, size_t Snapshot::*next) {
  auto snapshot = HandleTable::Instance().LookupAs<Snapshot>(handle, ObjectKind::Snapshot);
  if (!snapshot) return Fail(ERROR_INVALID_HANDLE);
  if (!entry || entry->dwSize < sizeof(Entry)) return Fail(ERROR_BAD_LENGTH);
  if (first) (*snapshot).*next = 0;
  auto& entries = (*snapshot).*list;
  size_t& index = (*snapshot).*next;
  if (index >= entries.size()) return Fail(ERROR_NO_MORE_FILES);
  *entry = entries[index++];
  return TRUE;
}

}  // namespace

HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD processId) {
  if (!(flags & (TH32CS_SNAPPROCESS | TH32CS_SNAPMODULE | TH32CS_SNAPMODULE32))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  auto snapshot = std::make_shared<Snapshot>();
  if (flags & TH32CS_SNAPPROCESS) {
    DIR* proc = opendir("/proc");
    if (!proc) {
      FailWithErrno();
      return INVALID_HANDLE_VALUE;
    }
    while (struct dirent* e = readdir(proc)) {
      char* end = nullptr;
      unsigned long pid = strtoul(e->d_name, &end, 10);
      // Keeps only names that are numbers throughout: "self" and "." leave end on a character
      // other than the terminator.
      if (!end || *end || pid == 0) continue;
      PROCESSENTRY32W entry;
      // A process that ended since the folder was listed fails to open and is left out.
      if (ReadProcess(static_cast<DWORD>(pid), &entry)) snapshot->processes.push_back(entry);
    }
    closedir(proc);
    std::sort(snapshot->processes.begin(), snapshot->processes.end(),
              [](const PROCESSENTRY32W& a, const PROCESSENTRY32W& b) { return a.th32ProcessID < b.th32ProcessID; });
  }
  if (flags & (TH32CS_SNAPMODULE | TH32CS_SNAPMODULE32)) {
    DWORD pid = processId ? processId : static_cast<DWORD>(getpid());
    if (!ReadModules(pid, &snapshot->modules)) {
      // If the process folder exists, the map was there but unreadable; otherwise there is no such
      // process.
      SetLastError(access(("/proc/" + std::to_string(pid)).c_str(), F_OK) == 0 ? ERROR_ACCESS_DENIED
                                                                             : ERROR_INVALID_PARAMETER);
      return INVALID_HANDLE_VALUE;
    }
  }
  return HandleTable::Instance().Insert(std::move(snapshot));
}

BOOL Process32FirstW(HANDLE snapshot, LPPROCESSENTRY32W entry) {
  return Next(snapshot, entry, true, &Snapshot::processes, &Snapshot::nextProcess);
}

BOOL Process32NextW(HANDLE snapshot, LPPROCESSENTRY32W entry) {
  return Next(snapshot, entry, false, &Snapshot::processes, &Snapshot::nextProcess);
}

BOOL Module32FirstW(HANDLE snapshot, LPMODULEENTRY32W entry) {
  return Next(snapshot, entry, true, &Snapshot::modules, &Snapshot::nextModule);
}

BOOL Module32NextW(HANDLE snapshot, LPMODULEENTRY32W entry) {
  return Next(snapshot, entry, false, &Snapshot::modules, &Snapshot::nextModule);
}
