/*
 * Supplies the text and time conversions that the loggers use: wide text to bounded ANSI, paths
 * with forward slashes, message times and names for message types. Type values are matched
 * exactly, so a combination such as 6 has no name.
 */
#include "LogText.h"

#include <Win32/StringApi.h>
#include <Win32/TimeApi.h>

#include <cwchar>
#include <vector>

namespace LogText {

namespace {

std::string WideToAnsi(LPCWSTR text) {
  if (!text || !*text) return std::string();
  // The length leaves out the terminating zero, so the first call returns the exact byte count for
  // the string and the second writes no zero into it.
  const int length = static_cast<int>(std::wcslen(text));
  const int size = WideCharToMultiByte(CP_ACP, 0, text, length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::string();
  std::string result(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, 0, text, length, &result[0], size, nullptr, nullptr);
  return result;
}

}  // namespace

void CutToFit(std::string& text, size_t bufferSize) {
  if (bufferSize == 0) {
    text.clear();
    return;
  }
  if (text.size() < bufferSize) return;
  // text[end] is the first byte to be dropped; if it continues a character, that character's start
  // must go too. With the UTF-8 bytes 61 62 C3 A9 and a buffer of 4, end starts at 3 (A9), moves
  // to 2 (C3) and leaves "ab".
  size_t end = bufferSize - 1;
  // Step back over continuation bytes so that no character is split.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
}

std::string ToAnsi(LPCWSTR text, size_t bufferSize) {
  std::string result = WideToAnsi(text);
  CutToFit(result, bufferSize);
  return result;
}

std::string PathToNative(LPCWSTR path) {
  std::string result = WideToAnsi(path);
  for (char& c : result) {
    if (c == '\\') c = '/';
  }
  return result;
}

// The result is in UTC, as no local time conversion is applied. message must not be null.
bool MessageTime(ILogMessage* message, SYSTEMTIME* time) {
  FILETIME fileTime = {0, 0};
  if (FAILED(message->GetDateTime(&fileTime))) return false;
  return FileTimeToSystemTime(&fileTime, time) != FALSE;
}

const char* TypeWord(LONG type) {
  switch (type) {
    case 2: return "Error";
    case 4: return "Warning";
    case 8: return "Information";
    default: return nullptr;
  }
}

const WCHAR* TypeWordW(LONG type) {
  switch (type) {
    case 2: return L"Error";
    case 4: return L"Warning";
    case 8: return L"Information";
    default: return nullptr;
  }
}

}  // namespace LogText
