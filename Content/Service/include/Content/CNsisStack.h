// The installer's string stack as a plug-in entry sees it: texts in the ANSI code page (UTF-8 here),
// each entry GlobalAlloc'd with room for the installer's string size.
#pragma once

#include <Content/NsisPlugin.h>

class CNsisStack {
 public:
  CNsisStack(int stringSize, char* variables, nsis_stack_t** top);

  // Removes the top entry into the buffer (at most the string size in characters); 1 when the stack
  // was empty (the buffer is then empty), else 0.
  int PopString(wchar_t* buffer, int capacity);
  void PushString(const wchar_t* text);
  // The top entry's value (at most its first 127 characters); 0 when the stack is empty.
  LONG_PTR PopInt();
  void PushInt(LONG_PTR value);
  // "0x"/"0X" hexadecimal, "0" followed by an octal digit octal, else an optional "-" and decimal digits;
  // stops at the first character that does not fit.
  static LONG_PTR ParseInt(const char* text);

 private:
  int m_stringSize;
  char* m_variables;
  nsis_stack_t** m_top;
};
