/*
 * Converts between wide and UTF-8 strings in two passes, one to measure and one to fill.
 */
#include "PathText.h"

#include <Win32/StringApi.h>

namespace mcshell {

std::string ToUtf8(const std::wstring& text) {
  int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 1) return std::string();
  std::string out(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], bytes, nullptr, nullptr);
  // The length -1 makes the count include the terminator, which is cut off here: "abc" measures 4
  // and keeps 3.
  out.resize(static_cast<size_t>(bytes - 1));
  return out;
}

std::wstring ToWide(const std::string& text) {
  int count = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  if (count <= 1) return std::wstring();
  std::wstring out(static_cast<size_t>(count), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &out[0], count);
  out.resize(static_cast<size_t>(count - 1));
  return out;
}

}  // namespace mcshell
