/*
 * Maps Win32 folder ids to the XDG locations of a Linux desktop and creates chains of directories.
 * SHGetFolderPathW picks a target from environment variables, the user-dirs file or a default
 * below the home folder, makes it if needed and copies it out as wide text. SHCreateDirectoryExW
 * takes a path from the caller instead and reports the outcome as a Win32 error code.
 */
#include <Win32/FileApi.h>
#include <Win32/ShellFolders.h>
#include <Win32/WinError.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cwchar>
#include <fstream>
#include <string>

#include "PathText.h"
#include "Utf.h"

using namespace mc::win32;

namespace {

std::string Home() {
  const char* home = getenv("HOME");
  // An empty HOME counts as unset; the password database is asked next, and the root is the last
  // resort.
  if (home && *home) return home;
  struct passwd* pw = getpwuid(getuid());
  return pw && pw->pw_dir ? pw->pw_dir : "/";
}

// Values that do not start with a slash are ignored, since XDG requires absolute paths.
std::string EnvOr(const char* name, const std::string& fallback) {
  const char* value = getenv(name);
  return value && *value == '/' ? std::string(value) : fallback;
}

// A folder named in ~/.config/user-dirs.dirs (XDG_DOCUMENTS_DIR="$HOME/Documents").
std::string UserDir(const char* key, const std::string& fallback) {
  // The environment wins over the file, and the file over the fallback.
  const char* env = getenv(key);
  if (env && *env == '/') return env;
  std::string config = EnvOr("XDG_CONFIG_HOME", Home() + "/.config");
  std::ifstream in(config + "/user-dirs.dirs");
  std::string line, prefix = std::string(key) + "=";
  while (std::getline(in, line)) {
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    std::string value = line.substr(prefix.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    // With a home of /home/u, "$HOME/Docs" becomes "/home/u/Docs"; an absolute path passes
    // unchanged.
    if (value.compare(0, 5, "$HOME") == 0) value = Home() + value.substr(5);
    // In this format an entry equal to the home folder marks the folder as disabled, so it is
    // passed over and the search goes on.
    if (!value.empty() && value[0] == '/' && value != Home() && value != Home() + "/") return value;
  }
  return fallback;
}

// Makes each missing directory from the top down: "/a/b" tries "/a", then "/a/b". The empty piece
// before a leading slash is skipped.
bool MakeFolders(const std::string& path, mode_t mode) {
  std::string partial;
  size_t i = 0;
  while (i <= path.size()) {
    size_t next = path.find('/', i);
    if (next == std::string::npos) next = path.size();
    partial = path.substr(0, next);
    if (!partial.empty() && mkdir(partial.c_str(), mode) != 0 && errno != EEXIST) return false;
    i = next + 1;
  }
  struct stat st;
  // EEXIST does not tell a directory from a file, so the end result is checked here.
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

HRESULT SHGetFolderPathW(HWND, int folder, HANDLE, DWORD, LPWSTR path) {
  if (!path) return E_INVALIDARG;
  // Leaves the caller an empty string on each failure below.
  path[0] = 0;
  const bool create = (folder & CSIDL_FLAG_CREATE) != 0;
  std::string home = Home();
  std::string target;
  bool userFolder = true;
  switch (folder & ~CSIDL_FLAG_MASK) {
    case CSIDL_APPDATA:
    case CSIDL_LOCAL_APPDATA: target = EnvOr("XDG_DATA_HOME", home + "/.local/share"); break;
    case CSIDL_PERSONAL: target = UserDir("XDG_DOCUMENTS_DIR", home + "/Documents"); break;
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY: target = UserDir("XDG_DESKTOP_DIR", home + "/Desktop"); break;
    case CSIDL_MYPICTURES: target = UserDir("XDG_PICTURES_DIR", home + "/Pictures"); break;
    case CSIDL_MYVIDEO: target = UserDir("XDG_VIDEOS_DIR", home + "/Videos"); break;
    case CSIDL_MYMUSIC: target = UserDir("XDG_MUSIC_DIR", home + "/Music"); break;
    case CSIDL_PROFILE: target = home; break;
    case CSIDL_COMMON_APPDATA: {
      std::string dirs = EnvOr("XDG_DATA_DIRS", "/usr/local/share");
      // The variable holds a colon-separated list and its first folder is taken; without a colon,
      // find gives npos and the whole value is kept.
      target = dirs.substr(0, dirs.find(':'));
      userFolder = false;
      break;
    }
    default: return E_INVALIDARG;
  }
  while (target.size() > 1 && target.back() == '/') target.pop_back();
  struct stat st;
  bool exists = stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  // Per-user folders are made even without CSIDL_FLAG_CREATE, the common one only with it. Mode
  // 0700 keeps new folders private to the user.
  if (!exists && (userFolder || create)) exists = MakeFolders(target, 0700);
  if (!exists) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  std::wstring wide = Utf8ToWide(target);
  // Callers provide MAX_PATH characters, so the text must leave one for the terminator.
  if (wide.size() >= MAX_PATH) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
  wmemcpy(path, wide.c_str(), wide.size() + 1);
  return S_OK;
}

int SHCreateDirectoryExW(HWND, LPCWSTR path, const SECURITY_ATTRIBUTES*) {
  if (!path || !*path) return ERROR_BAD_PATHNAME;
  std::wstring slashed = SlashPath(path);
  // Only absolute paths are accepted; nothing is resolved against the current directory.
  if (slashed[0] != L'/') return ERROR_BAD_PATHNAME;
  std::string target = WideToUtf8(CanonicalPath(slashed));
  struct stat st;
  if (stat(target.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? ERROR_ALREADY_EXISTS : ERROR_FILE_EXISTS;
  std::string partial;
  // Starts after the leading slash, so that the root itself is never passed to mkdir.
  size_t i = 1;
  while (i <= target.size()) {
    size_t next = target.find('/', i);
    if (next == std::string::npos) next = target.size();
    partial = target.substr(0, next);
    // A parent that already exists is no error, nor is one that another process makes in the
    // meantime.
    if (mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) {
      int error = errno;
      if (error == ENOTDIR) return ERROR_PATH_NOT_FOUND;
      return error == EACCES || error == EPERM || error == EROFS ? ERROR_ACCESS_DENIED : ERROR_CANNOT_MAKE;
    }
    i = next + 1;
  }
  return stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? ERROR_SUCCESS : ERROR_PATH_NOT_FOUND;
}

int SHCreateDirectory(HWND owner, LPCWSTR path) { return SHCreateDirectoryExW(owner, path, nullptr); }
