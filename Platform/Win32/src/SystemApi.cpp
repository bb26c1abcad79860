/*
 * Answers the Win32 calls for system version, command line and environment from their Linux
 * counterparts, and adds the MulDiv arithmetic helper. The version is a fixed 6.1 with a build
 * number taken from the running kernel. The command line is rebuilt once from /proc and then
 * served from process-wide storage, while environment calls go to the C library each time. Text is
 * converted between wide characters and UTF-8 on the way in and out.
 */
#include <Win32/SystemApi.h>
#include <Win32/WinError.h>

#include <sys/utsname.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>

#include "Errno.h"
#include "PathText.h"
#include "ProcessWide.h"
#include "Utf.h"

using namespace mc::win32;

namespace {

// Packs the kernel release into one number: 5.15 becomes 5 * 1000 + 15 = 5015. Parts that cannot
// be read count as 0.
DWORD KernelBuild() {
  struct utsname name;
  unsigned major = 0, minor = 0;
  if (uname(&name) == 0) sscanf(name.release, "%u.%u", &major, &minor);
  return major * 1000 + minor;
}

struct CommandLine {
  std::once_flag once;
  std::wstring wide;
  std::string narrow;
};

CommandLine& Line() {
  auto& line = ProcessWide<CommandLine>();
  // The strings are built once and left alone here afterwards, so the raw pointers handed out by
  // GetCommandLineW and GetCommandLineA stay valid.
  std::call_once(line.once, [&] {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string joined;
    size_t start = 0;
    while (start < raw.size()) {
      // Arguments are separated by NUL bytes. An empty argument shows up as two in a row, and the
      // last NUL ends the loop without adding one.
      size_t end = raw.find('\0', start);
      if (end == std::string::npos) end = raw.size();
      std::string arg = raw.substr(start, end - start);
      if (!joined.empty()) joined += ' ';
      // Quotes keep the argument boundaries visible after joining. The arguments app, a b and an
      // empty one become app "a b" "".
      if (arg.empty() || arg.find_first_of(" \t\"") != std::string::npos) {
        joined += '"';
        for (char c : arg) {
          if (c == '"') joined += '\\';
          joined += c;
        }
        joined += '"';
      } else {
        joined += arg;
      }
      start = end + 1;
    }
    line.narrow = joined;
    line.wide = Utf8ToWide(joined);
  });
  return line;
}

}  // namespace

BOOL GetVersionExA(LPOSVERSIONINFOA info) {
  // The caller must fill in the size first. A larger structure is accepted, but only the basic
  // fields are written.
  if (!info || info->dwOSVersionInfoSize < sizeof(OSVERSIONINFOA)) return Fail(ERROR_INSUFFICIENT_BUFFER);
  info->dwMajorVersion = 6;
  info->dwMinorVersion = 1;
  info->dwBuildNumber = KernelBuild();
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  info->szCSDVersion[0] = 0;
  return TRUE;
}

BOOL GetVersionExW(LPOSVERSIONINFOW info) {
  if (!info || info->dwOSVersionInfoSize < sizeof(OSVERSIONINFOW)) return Fail(ERROR_INSUFFICIENT_BUFFER);
  info->dwMajorVersion = 6;
  info->dwMinorVersion = 1;
  info->dwBuildNumber = KernelBuild();
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  info->szCSDVersion[0] = 0;
  return TRUE;
}

LPWSTR GetCommandLineW() { return &Line().wide[0]; }

LPSTR GetCommandLineA() { return &Line().narrow[0]; }

DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const char* value = getenv(WideToUtf8(name, wcslen(name)).c_str());
  if (!value) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  return CopyToBuffer(Utf8ToWide(value, strlen(value)), size, buffer);
}

BOOL SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value) {
  // An equals sign would make the name ambiguous, since the environment stores name=value strings.
  if (!name || !*name || wcschr(name, L'=')) return Fail(ERROR_INVALID_PARAMETER);
  std::string key = WideToUtf8(name, wcslen(name));
  // A null value removes the variable, while an empty string sets it to empty.
  int rc = value ? setenv(key.c_str(), WideToUtf8(value, wcslen(value)).c_str(), 1) : unsetenv(key.c_str());
  return rc == 0 ? TRUE : FailWithErrno();
}

DWORD ExpandEnvironmentStringsW(LPCWSTR source, LPWSTR buffer, DWORD size) {
  if (!source) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::wstring text = source, out;
  size_t i = 0;
  while (i < text.size()) {
    size_t open = text.find(L'%', i);
    size_t close = open == std::wstring::npos ? open : text.find(L'%', open + 1);
    // A '%' with no partner is plain text, so the rest is copied unchanged.
    if (close == std::wstring::npos) {
      out += text.substr(i);
      break;
    }
    out += text.substr(i, open - i);
    std::wstring name = text.substr(open + 1, close - open - 1);
    const char* value = name.empty() ? nullptr : getenv(WideToUtf8(name).c_str());
    if (value) {
      out += Utf8ToWide(value, strlen(value));
      i = close + 1;
    } else {
      // An unset name stays as written. With A unset, %A%HOME% first yields %A, then the second
      // '%' opens HOME, which is expanded.
      out += L'%' + name;
      i = close;  // the closing '%' may open the next name
    }
  }
  DWORD needed = static_cast<DWORD>(out.size() + 1);
  // Nothing is written unless text and terminator both fit. The needed size is returned either
  // way, so a caller can ask first with a null buffer.
  if (buffer && size >= needed) wmemcpy(buffer, out.c_str(), needed);
  return needed;
}

// Computes number * numerator / denominator in 64 bits, rounding halves away from zero. Works on
// magnitudes and puts the sign back: for -7 * 1 / 2, (7 + 1) / 2 = 4 gives -4. A zero denominator
// or a result outside int returns -1, which is also a possible true result.
int MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return -1;
  const long long product = static_cast<long long>(number) * numerator;
  const bool negative = (product < 0) != (denominator < 0);
  const unsigned long long p = product < 0 ? 0ULL - static_cast<unsigned long long>(product) : product;
  const unsigned long long d = denominator < 0 ? 0ULL - static_cast<unsigned long long>(static_cast<long long>(denominator))
                                               : static_cast<unsigned long long>(denominator);
  const unsigned long long q = (p + d / 2) / d;
  // The negative side reaches one further, as an int holds -2147483648 but not 2147483648.
  if (q > (negative ? 2147483648ULL : 2147483647ULL)) return -1;
  return negative ? static_cast<int>(-static_cast<long long>(q)) : static_cast<int>(q);
}
