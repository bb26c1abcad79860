/*
 * Provides the temporary file, full path and current directory calls on top of POSIX. Paths are
 * worked on as wide text with forward slashes and converted to UTF-8 for system calls.
 */
#include <Win32/FileApi.h>
#include <Win32/WinError.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cwchar>
#include <random>
#include <string>

#include "Errno.h"
#include "PathText.h"
#include "Utf.h"

using namespace mc::win32;

namespace {

std::wstring CurrentDirectory() {
  std::string buffer(4096, '\0');
  while (!getcwd(&buffer[0], buffer.size())) {
    if (errno != ERANGE) return L"";
    // ERANGE means the path did not fit, so the buffer doubles; other errors give an empty string,
    // which GetCurrentDirectoryW treats as failure.
    buffer.resize(buffer.size() * 2);
  }
  return Utf8ToWide(buffer.c_str(), strlen(buffer.c_str()));
}

}  // namespace

DWORD GetTempPathW(DWORD size, LPWSTR buffer) {
  std::string folder = "/tmp";
  const char* tmp = getenv("TMPDIR");
  struct stat st;
  // TMPDIR counts only if it names an existing folder; otherwise /tmp stands.
  if (tmp && *tmp && stat(tmp, &st) == 0 && S_ISDIR(st.st_mode)) folder = tmp;
  if (folder.back() != '/') folder += '/';
  return CopyToBuffer(Utf8ToWide(folder), size, buffer);
}

UINT GetTempFileNameW(LPCWSTR path, LPCWSTR prefix, UINT unique, LPWSTR tempFileName) {
  if (!path || !tempFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::wstring base = SlashPath(path);
  if (!base.empty() && base.back() != L'/') base += L'/';
  std::wstring pre = prefix ? std::wstring(prefix).substr(0, 3) : L"";
  auto nameFor = [&](UINT number) {
    wchar_t hex[16];
    // Only the low 16 bits enter the name: folder "/tmp/", prefix "abcd" and number 0x1A2B give
    // "/tmp/abc1A2B.tmp".
    swprintf(hex, 16, L"%X", number & 0xFFFF);
    return base + pre + hex + L".tmp";
  };
  auto give = [&](const std::wstring& name) -> bool {
    if (name.size() >= MAX_PATH) return false;
    wmemcpy(tempFileName, name.c_str(), name.size() + 1);
    return true;
  };
  // With a number supplied, the name is only composed; no file is created and none is looked for.
  if (unique != 0) {
    if (!give(nameFor(unique))) {
      SetLastError(ERROR_BUFFER_OVERFLOW);
      return 0;
    }
    return unique & 0xFFFF;
  }
  struct stat st;
  std::string folder = WideToUtf8(base.empty() ? L"." : base);
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_DIRECTORY);
    return 0;
  }
  std::random_device seed;
  UINT start = (seed() % 0xFFFF) + 1;
  for (UINT k = 0; k < 0xFFFF; ++k) {
    // Walks 1 to 65535 once from a random start, wrapping without reaching 0, which signals
    // failure: from 65535 the next number is 1.
    UINT number = (start + k - 1) % 0xFFFF + 1;
    std::wstring name = nameFor(number);
    // O_EXCL tests and claims the name in one step, so two processes cannot receive the same file.
    // Only EEXIST moves on to the next number.
    int fd = open(WideToUtf8(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      close(fd);
      if (!give(name)) {
        // The caller never learns this name, so the new file must not stay behind.
        unlink(WideToUtf8(name).c_str());
        SetLastError(ERROR_BUFFER_OVERFLOW);
        return 0;
      }
      return number;
    }
    if (errno != EEXIST) {
      FailWithErrno();
      return 0;
    }
  }
  SetLastError(ERROR_FILE_EXISTS);
  return 0;
}

DWORD GetFullPathNameW(LPCWSTR name, DWORD size, LPWSTR buffer, LPWSTR* filePart) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  std::wstring path = SlashPath(name);
  if (path[0] != L'/') path = CurrentDirectory() + L"/" + path;
  path = CanonicalPath(path);
  DWORD result = CopyToBuffer(path, size, buffer);
  // The file part points into the caller's buffer, so it is set only when the path fitted. For
  // "/a/b.txt" it is buffer + 3; a path ending in a slash gives null.
  if (filePart && result < size) {
    size_t slash = path.find_last_of(L'/');
    *filePart = (slash + 1 < path.size()) ? buffer + slash + 1 : nullptr;
  }
  return result;
}

DWORD GetCurrentDirectoryW(DWORD size, LPWSTR buffer) {
  std::wstring cwd = CurrentDirectory();
  if (cwd.empty()) {
    FailWithErrno();
    return 0;
  }
  return CopyToBuffer(cwd, size, buffer);
}

BOOL SetCurrentDirectoryW(LPCWSTR name) {
  if (!name || !*name) return Fail(ERROR_INVALID_PARAMETER);
  std::string path = NativePath(name);
  if (chdir(path.c_str()) == 0) return TRUE;
  // A missing folder and a non-folder in the path both report path not found.
  return Fail(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ErrnoToWin32(errno));
}
