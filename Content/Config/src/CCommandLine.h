// Arguments of the updater's command lines: split as Windows programs split them, trimmed of blanks
// and quotes, with switches ("-name:value" or "/name:value") matched by name.
#pragma once

#include <string>
#include <vector>

class CCommandLine {
 public:
  explicit CCommandLine(const wchar_t* line);
  const std::vector<std::wstring>& Arguments() const { return m_arguments; }
  static bool IsSwitch(const std::wstring& argument);
  // Whether the argument is the switch (name with its colon, letters A to Z in either case); *value
  // receives the text after the first colon, one leading quote skipped.
  static bool Match(const std::wstring& argument, const wchar_t* name, std::wstring* value);
  // ANSI (UTF-8 here) text as wide text.
  static std::wstring Widen(const char* text);

 private:
  std::vector<std::wstring> m_arguments;
};
