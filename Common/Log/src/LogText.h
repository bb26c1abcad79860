// Text helpers shared by the loggers.
#pragma once

#include <Log/ILogMessage.h>

#include <string>

namespace LogText {

// Owns a BSTR handed out by a message or a bag.
class CBstr {
 public:
  CBstr() = default;
  ~CBstr() { SysFreeString(m_text); }
  CBstr(const CBstr&) = delete;
  CBstr& operator=(const CBstr&) = delete;
  BSTR* operator&() { return &m_text; }
  operator LPCWSTR() const { return m_text; }
  bool IsEmpty() const { return !m_text || !*m_text; }
  bool IsNull() const { return !m_text; }

 private:
  BSTR m_text = nullptr;
};

// The text in the ANSI code page, cut at a character boundary so that it fits a buffer of that
// many bytes including the terminating zero.
std::string ToAnsi(LPCWSTR text, size_t bufferSize);
// Cuts narrow text at a character boundary to fit a buffer of that many bytes.
void CutToFit(std::string& text, size_t bufferSize);
// A wide path as the file system takes it ('\\' read as '/').
std::string PathToNative(LPCWSTR path);
// The message's creation time as a calendar time; false when it cannot be converted.
bool MessageTime(ILogMessage* message, SYSTEMTIME* time);
// "Error", "Warning", "Information", or null for other types.
const char* TypeWord(LONG type);
const WCHAR* TypeWordW(LONG type);

}  // namespace LogText
