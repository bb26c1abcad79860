/*
 * Splits a command line into arguments and matches switches in them. The constructor fills the
 * list once, dropping arguments that trimming leaves empty. IsSwitch, Match and Widen are static
 * and read none of it, so a caller loops over Arguments() and hands each one to Match.
 */
#include "CCommandLine.h"

#include <Com/Stream.h>
#include <Shell/ShellApi.h>
#include <Win32/StringApi.h>

#include <cwchar>

namespace {

bool Trimmed(wchar_t c) { return c <= 0x20 || c == L'"' || c == L'\''; }

}  // namespace

CCommandLine::CCommandLine(const wchar_t* line) {
  if (line == nullptr || line[0] == 0) return;
  // The splitter takes the first word as the program: give it one.
  std::wstring text = std::wstring(L"x ") + line;
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(text.c_str(), &count);
  if (argv == nullptr) return;
  for (int i = 1; i < count; ++i) {
    const wchar_t* start = argv[i];
    while (*start && Trimmed(*start)) ++start;
    std::wstring argument = start;
    while (!argument.empty() && Trimmed(argument.back())) argument.pop_back();
    if (!argument.empty()) m_arguments.push_back(argument);
  }
  GlobalFree(argv);
}

bool CCommandLine::IsSwitch(const std::wstring& argument) {
  return !argument.empty() && (argument[0] == L'-' || argument[0] == L'/');
}

bool CCommandLine::Match(const std::wstring& argument, const wchar_t* name, std::wstring* value) {
  if (!IsSwitch(argument)) return false;
  size_t length = wcslen(name);
  if (argument.size() < length + 1) return false;
  for (size_t i = 0; i < length; ++i) {
    wchar_t a = argument[i + 1], b = name[i];
    if (a >= L'A' && a <= L'Z') a += 32;
    if (b >= L'A' && b <= L'Z') b += 32;
    if (a != b) return false;
  }
  if (value != nullptr) {
    // The first colon ends the name, so later ones stay in the value: "/path:C:\a" gives "C:\a".
    // Without a colon find returns npos, npos + 1 is 0, and the whole argument becomes the value.
    std::wstring rest = argument.substr(argument.find(L':') + 1);
    if (!rest.empty() && (rest[0] == L'"' || rest[0] == L'\'')) rest.erase(0, 1);
    *value = rest;
  }
  return true;
}

std::wstring CCommandLine::Widen(const char* text) {
  if (text == nullptr || text[0] == 0) return std::wstring();
  int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring out(n, L'\0');
  MultiByteToWideChar(CP_ACP, 0, text, -1, &out[0], n);
  // n counts the closing zero, which must not stay in the string as a character.
  out.resize(n - 1);
  return out;
}
