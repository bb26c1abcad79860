/*
 * Converts text between the ANSI code page and UTF-16 in two calls, one to measure and one to
 * fill, and finds the running program's folder.
 */
#include "MainWindowText.h"

std::wstring Widen(const char* text) {
  if (!text || !*text) return std::wstring();
  int count = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  std::wstring wide(count > 0 ? count : 0, L'\0');
  if (count > 0) MultiByteToWideChar(CP_ACP, 0, text, -1, &wide[0], count);
  // Length -1 makes the count include the terminator, so "abc" counts 4; the extra character is
  // dropped here.
  if (!wide.empty()) wide.pop_back();
  return wide;
}

std::string Narrow(LPCWSTR text) {
  if (!text || !*text) return std::string();
  int count = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string narrow(count > 0 ? count : 0, '\0');
  if (count > 0) WideCharToMultiByte(CP_ACP, 0, text, -1, &narrow[0], count, nullptr, nullptr);
  if (!narrow.empty()) narrow.pop_back();
  return narrow;
}

std::wstring ProgramFolder() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path);
  size_t slash = folder.find_last_of(L"/\\");
  // Keeps the separator, so a file name can be appended directly.
  return slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash + 1);
}
