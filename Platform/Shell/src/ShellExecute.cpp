// Starting documents, web addresses and programs. Programs are started with posix_spawn and an argument
// vector; documents, folders and addresses go to the desktop's handler (xdg-open) as one argument.
// Nothing is passed through a shell.
#include <Shell/ShellApi.h>

#include <Com/Stream.h>
#include <Win32/ModuleApi.h>
#include <Win32/WinError.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ShellText.h"

extern char** environ;

namespace {

constexpr INT_PTR kSuccess = 42;
// How long the desktop's handler may take to tell whether it found a program for the target.
constexpr auto kHandlerAnswerTime = std::chrono::milliseconds(1500);

bool EqualsNoCase(LPCWSTR a, const wchar_t* b) {
  if (!a) return false;
  for (; *a && *b; ++a, ++b)
    if (towlower(*a) != towlower(*b)) return false;
  return *a == *b;
}

bool EndsWithNoCase(const std::wstring& text, const wchar_t* suffix) {
  size_t n = wcslen(suffix);
  return text.size() >= n && EqualsNoCase(text.c_str() + text.size() - n, suffix);
}

// "scheme:..." with a scheme of two or more characters ("C:" is a drive, not a scheme).
bool IsAddress(const std::wstring& text) {
  size_t colon = text.find(L':');
  if (colon == std::wstring::npos || colon < 2 || !iswalpha(text[0])) return false;
  for (size_t i = 1; i < colon; ++i)
    if (!iswalnum(text[i]) && text[i] != L'+' && text[i] != L'-' && text[i] != L'.') return false;
  return true;
}

bool IsExecutableFile(const std::wstring& path) {
  struct stat st;
  std::string native = shell::ToUtf8(path);
  return stat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(native.c_str(), X_OK) == 0;
}

// Names Windows starts as programs whatever their permissions say.
bool HasProgramExtension(const std::wstring& path) {
  return EndsWithNoCase(path, L".exe") || EndsWithNoCase(path, L".com") || EndsWithNoCase(path, L".bat") ||
         EndsWithNoCase(path, L".cmd");
}

std::wstring ProgramFolder() {
  wchar_t path[4096];
  DWORD n = GetModuleFileNameW(nullptr, path, 4096);
  return n && n < 4096 ? shell::FolderOf(std::wstring(path, n)) : L"";
}

std::vector<std::wstring> PathFolders() {
  std::vector<std::wstring> folders;
  const char* path = std::getenv("PATH");
  std::wstring all = shell::FromUtf8(path ? path : "");
  size_t start = 0;
  while (start <= all.size()) {
    size_t end = all.find(L':', start);
    if (end == std::wstring::npos) end = all.size();
    if (end > start) folders.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return folders;
}

// The name with and, for "x.exe", without its Windows program extension.
std::vector<std::wstring> NameVariants(const std::wstring& name) {
  std::vector<std::wstring> out{name};
  if (EndsWithNoCase(name, L".exe")) out.push_back(name.substr(0, name.size() - 4));
  return out;
}

std::wstring Join(const std::wstring& folder, const std::wstring& name) {
  if (folder.empty()) return name;
  return folder.back() == L'/' ? folder + name : folder + L'/' + name;
}

// A file named without a folder is looked for in the given folder (else the current one), then, for
// programs, beside this program and on PATH. Empty when nothing exists.
std::wstring Resolve(const std::wstring& file, const std::wstring& directory) {
  const std::wstring base = directory.empty() ? shell::CurrentFolder() : directory;
  if (!file.empty() && file[0] == L'/') {
    for (const auto& v : NameVariants(file))
      if (access(shell::ToUtf8(v).c_str(), F_OK) == 0) return v;
    return L"";
  }
  for (const auto& v : NameVariants(file)) {
    std::wstring candidate = Join(base, v);
    if (access(shell::ToUtf8(candidate).c_str(), F_OK) == 0) return candidate;
  }
  if (file.find(L'/') != std::wstring::npos) return L"";
  std::vector<std::wstring> folders{ProgramFolder()};
  for (const auto& f : PathFolders()) folders.push_back(f);
  for (const auto& folder : folders) {
    if (folder.empty()) continue;
    for (const auto& v : NameVariants(file)) {
      std::wstring candidate = Join(folder, v);
      if (IsExecutableFile(candidate)) return candidate;
    }
  }
  return L"";
}

std::wstring FindOnPath(const wchar_t* program) {
  for (const auto& folder : PathFolders()) {
    std::wstring candidate = Join(folder, program);
    if (IsExecutableFile(candidate)) return candidate;
  }
  return L"";
}

struct ChildExit {
  std::mutex lock;
  std::condition_variable changed;
  bool exited = false;
  int status = 0;
};

// Reaps the child on a thread of its own so that no zombie stays; the caller may wait for the exit.
std::shared_ptr<ChildExit> WatchChild(pid_t pid) {
  auto state = std::make_shared<ChildExit>();
  std::thread([pid, state] {
    int status = 0;
    pid_t r;
    do {
      r = waitpid(pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    std::lock_guard<std::mutex> guard(state->lock);
    state->exited = true;
    state->status = r == pid ? status : 0;
    state->changed.notify_all();
  }).detach();
  return state;
}

INT_PTR SpawnError(int error) {
  switch (error) {
    case ENOENT: return SE_ERR_FNF;
    case ENOTDIR: return SE_ERR_PNF;
    case EACCES:
    case EPERM: return SE_ERR_ACCESSDENIED;
    case ENOEXEC: return ERROR_BAD_FORMAT;
    case ENOMEM: return SE_ERR_OOM;
    default: return SE_ERR_NOASSOC;
  }
}

// Starts the program with the arguments; 0 or an error number.
int Spawn(const std::wstring& program, const std::vector<std::wstring>& arguments, const std::wstring& directory,
          pid_t* pid) {
  std::vector<std::string> texts{shell::ToUtf8(program)};
  for (const auto& a : arguments) texts.push_back(shell::ToUtf8(a));
  std::vector<char*> argv;
  for (auto& t : texts) argv.push_back(t.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  std::string folder = shell::ToUtf8(directory);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // The child starts with default signal handling and its own process group.
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigdefault(&attributes, &all);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
  int error = posix_spawn(pid, texts[0].c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return error;
}

std::vector<std::wstring> SplitParameters(LPCWSTR parameters) {
  std::vector<std::wstring> out;
  if (!parameters || !*parameters) return out;
  // The splitter takes the first word as the program name: give it a stand-in.
  std::wstring line = std::wstring(L"x ") + parameters;
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(line.c_str(), &count);
  if (!argv) return out;
  for (int i = 1; i < count; ++i) out.emplace_back(argv[i]);
  GlobalFree(argv);
  return out;
}

INT_PTR StartProgram(const std::wstring& program, LPCWSTR parameters, const std::wstring& directory) {
  pid_t pid = 0;
  int error = Spawn(program, SplitParameters(parameters), directory, &pid);
  if (error) return SpawnError(error);
  WatchChild(pid);
  return kSuccess;
}

// Hands the target to the desktop's handler and waits a moment for its verdict: xdg-open answers 2
// for a missing file and 3 or 4 when no program takes the target. A handler still running after that
// moment has found a program.
INT_PTR OpenWithDesktop(const std::wstring& target, const std::wstring& directory) {
  std::wstring opener = FindOnPath(L"xdg-open");
  if (opener.empty()) return SE_ERR_NOASSOC;
  pid_t pid = 0;
  int error = Spawn(opener, {target}, directory, &pid);
  if (error) return SpawnError(error);
  auto state = WatchChild(pid);
  std::unique_lock<std::mutex> guard(state->lock);
  if (!state->changed.wait_for(guard, kHandlerAnswerTime, [&] { return state->exited; })) return kSuccess;
  if (!WIFEXITED(state->status)) return SE_ERR_NOASSOC;
  switch (WEXITSTATUS(state->status)) {
    case 0: return kSuccess;
    case 2: return SE_ERR_FNF;
    default: return SE_ERR_NOASSOC;
  }
}

DWORD LastErrorOf(INT_PTR result) {
  switch (result) {
    case 0:
    case SE_ERR_OOM: return ERROR_NOT_ENOUGH_MEMORY;
    case SE_ERR_NOASSOC:
    case SE_ERR_ASSOCINCOMPLETE: return ERROR_NO_ASSOCIATION;
    default: return static_cast<DWORD>(result);
  }
}

INT_PTR Execute(LPCWSTR verb, LPCWSTR fileText, LPCWSTR parameters, LPCWSTR directoryText) {
  const bool open = !verb || !*verb || EqualsNoCase(verb, L"open");
  // No elevation here: "runas" starts the program as the same user.
  const bool runas = EqualsNoCase(verb, L"runas");
  const bool explore = EqualsNoCase(verb, L"explore");
  if (!open && !runas && !explore) return SE_ERR_NOASSOC;

  std::wstring file = fileText ? fileText : L"";
  if (file.empty()) return SE_ERR_FNF;
  if (IsAddress(file)) return explore ? SE_ERR_NOASSOC : OpenWithDesktop(file, L"");

  file = shell::NativePath(file.c_str());
  std::wstring directory = shell::NativePath(directoryText);
  if (!directory.empty() && !shell::IsFolder(directory)) return SE_ERR_PNF;
  std::wstring path = Resolve(file, directory);
  if (path.empty()) {
    std::wstring full = file[0] == L'/' ? file : Join(directory.empty() ? shell::CurrentFolder() : directory, file);
    std::wstring folder = shell::FolderOf(full);
    return folder.empty() || shell::IsFolder(folder) ? SE_ERR_FNF : SE_ERR_PNF;
  }
  if (shell::IsFolder(path)) return OpenWithDesktop(path, directory);
  if (explore) return SE_ERR_NOASSOC;
  if (IsExecutableFile(path) || HasProgramExtension(path)) return StartProgram(path, parameters, directory);
  return OpenWithDesktop(path, directory);
}

}  // namespace

BOOL ShellExecuteExW(SHELLEXECUTEINFOW* info) {
  if (!info || info->cbSize != sizeof(SHELLEXECUTEINFOW)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  info->hProcess = nullptr;
  INT_PTR result = Execute(info->lpVerb, info->lpFile, info->lpParameters, info->lpDirectory);
  info->hInstApp = reinterpret_cast<HINSTANCE>(result);
  if (result > 32) return TRUE;
  SetLastError(LastErrorOf(result));
  return FALSE;
}

HINSTANCE ShellExecuteW(HWND hwnd, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, INT show) {
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.hwnd = hwnd;
  info.lpVerb = verb;
  info.lpFile = file;
  info.lpParameters = parameters;
  info.lpDirectory = directory;
  info.nShow = show;
  ShellExecuteExW(&info);
  return info.hInstApp;
}
