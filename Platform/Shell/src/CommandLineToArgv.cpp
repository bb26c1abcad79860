// Command-line splitting as Windows programs see their arguments.
#include <Shell/ShellApi.h>

#include <Com/Stream.h>
#include <Win32/ModuleApi.h>
#include <Win32/WinError.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// The program name: up to the closing quote when it starts with one, else up to the first blank.
// Backslashes have no special meaning there.
const wchar_t* ProgramName(const wchar_t* p, std::wstring& out) {
  if (*p == L'"') {
    ++p;
    while (*p && *p != L'"') out += *p++;
    if (*p == L'"') ++p;
  } else {
    while (*p && !IsBlank(*p)) out += *p++;
  }
  return p;
}

// One argument: 2n backslashes before a quote give n backslashes and the quote opens or closes a
// quoted part; 2n+1 give n backslashes and a literal quote; other backslashes stay. Inside a quoted
// part, a doubled quote gives one literal quote and ends the quoted part.
const wchar_t* Argument(const wchar_t* p, std::wstring& out) {
  bool quoted = false;
  while (*p && (quoted || !IsBlank(*p))) {
    if (*p == L'\\') {
      size_t slashes = 0;
      while (*p == L'\\') {
        ++slashes;
        ++p;
      }
      if (*p == L'"') {
        out.append(slashes / 2, L'\\');
        if (slashes % 2) {
          out += L'"';
          ++p;
        }
      } else {
        out.append(slashes, L'\\');
      }
    } else if (*p == L'"') {
      ++p;
      if (quoted && *p == L'"') {
        out += L'"';
        ++p;
      }
      quoted = !quoted;
    } else {
      out += *p++;
    }
  }
  return p;
}

}  // namespace

LPWSTR* CommandLineToArgvW(LPCWSTR commandLine, int* count) {
  if (!commandLine || !count) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::vector<std::wstring> args;
  if (!*commandLine) {
    wchar_t path[4096];
    DWORD n = GetModuleFileNameW(nullptr, path, 4096);
    args.emplace_back(path, n < 4096 ? n : 0);
  } else {
    std::wstring program;
    const wchar_t* p = ProgramName(commandLine, program);
    args.push_back(program);
    while (true) {
      while (IsBlank(*p)) ++p;
      if (!*p) break;
      std::wstring arg;
      p = Argument(p, arg);
      args.push_back(arg);
    }
  }
  // One block: the pointer array (with a closing null), then the texts.
  size_t size = (args.size() + 1) * sizeof(LPWSTR);
  for (const auto& a : args) size += (a.size() + 1) * sizeof(wchar_t);
  auto* block = static_cast<LPWSTR*>(GlobalAlloc(GMEM_FIXED, size));
  if (!block) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto* text = reinterpret_cast<wchar_t*>(block + args.size() + 1);
  for (size_t i = 0; i < args.size(); ++i) {
    block[i] = text;
    std::memcpy(text, args[i].c_str(), (args[i].size() + 1) * sizeof(wchar_t));
    text += args[i].size() + 1;
  }
  block[args.size()] = nullptr;
  *count = static_cast<int>(args.size());
  return block;
}
