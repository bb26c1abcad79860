/*
 * Each argument after argv[0] is converted from UTF-8, quoted if it needs it, and appended with
 * one space between neighbours, so the program's name is left out and no arguments give an empty
 * line.
 */
#include "CommandLine.h"

#include <Win32/StringApi.h>

namespace {

std::wstring Widen(const char* text) {
  int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  std::wstring out(n > 0 ? static_cast<size_t>(n - 1) : 0, L'\0');
  if (n > 1) MultiByteToWideChar(CP_UTF8, 0, text, -1, &out[0], n);
  return out;
}

// Quotes where needed; backslashes are doubled only before a quote, as the parser expects.
void AppendQuoted(std::wstring& line, const std::wstring& arg) {
  // An empty argument is quoted too, since without the pair of quotes it would vanish from the
  // line.
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // One backslash before a quote becomes 1 * 2 + 1 = 3 backslashes, then the quote; before any
    // other character the count stays as it was.
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

}  // namespace

std::wstring AfxJoinCommandLine(int argc, char** argv) {
  std::wstring line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += L' ';
    AppendQuoted(line, Widen(argv[i]));
  }
  return line;
}
