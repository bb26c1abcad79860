// Out-of-line helpers of CStringT: formatting with the run-time's rules, code-page conversion,
// case mapping and string resources.
#include <Mfc/CStringT.h>

#include <Win32/Crt.h>
#include <Win32/StringApi.h>

#include <cwctype>

namespace mfc_detail {

// Counts characters without the terminator, so the buffer for FormatInto needs one more. The call
// uses up args; formatting afterwards needs a fresh va_list.
int FormatLength(const wchar_t* format, va_list args) { return _vscwprintf(format, args); }
int FormatLength(const char* format, va_list args) { return _vscprintf(format, args); }

// The run-time writes no terminator when the text fills the buffer, so the last slot is always
// set: "abcd" with count 4 becomes "abc". count must be at least 1.
void FormatInto(wchar_t* buffer, size_t count, const wchar_t* format, va_list args) {
  _vsnwprintf(buffer, count, format, args);
  buffer[count - 1] = 0;
}

void FormatInto(char* buffer, size_t count, const char* format, va_list args) {
  _vsnprintf(buffer, count, format, args);
  buffer[count - 1] = 0;
}

// A negative length means text is null-terminated. The explicit length passed on keeps the
// terminator out of n, and zero returns early because the conversion treats a zero length as an
// error.
std::wstring Widen(const char* text, int length) {
  if (length < 0) length = lstrlenA(text);
  if (length == 0) return std::wstring();
  int n = MultiByteToWideChar(CP_ACP, 0, text, length, nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text, length, &out[0], n);
  return out;
}

std::string Narrow(const wchar_t* text, int length) {
  if (length < 0) length = lstrlenW(text);
  if (length == 0) return std::string();
  int n = WideCharToMultiByte(CP_ACP, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, text, length, &out[0], n, nullptr, nullptr);
  return out;
}

wchar_t ToUpper(wchar_t c) {
  CharUpperBuffW(&c, 1);
  return c;
}
wchar_t ToLower(wchar_t c) {
  CharLowerBuffW(&c, 1);
  return c;
}
// The narrow versions change ASCII letters only; every other byte comes back as it is, whatever
// the code page.
char ToUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char ToLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool IsSpace(wchar_t c) { return std::iswspace(static_cast<wint_t>(c)) != 0; }
// The range from tab to carriage return also covers line feed, vertical tab and form feed.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
// The run-time promises only the sign of its result, which is reduced here to -1, 0 or 1.
int CompareNoCase(const wchar_t* a, const wchar_t* b) {
  int c = _wcsicmp(a, b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}
int CompareNoCase(const char* a, const char* b) {
  int c = _stricmp(a, b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace mfc_detail
