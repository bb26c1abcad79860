/*
 * Moves text and integers between the program and a linked stack of ANSI entries whose head
 * pointer belongs to the caller. Pushes allocate an entry and link it at the head, pops unlink the
 * head and free it, so both sides must use the GlobalAlloc heap. Integers travel as text: PushInt
 * goes through PushString, PopInt through ParseInt.
 */
#include <Content/CNsisStack.h>

#include <Com/Stream.h>
#include <Win32/StringApi.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

CNsisStack::CNsisStack(int stringSize, char* variables, nsis_stack_t** top)
    : m_stringSize(stringSize > 0 ? stringSize : 1024), m_variables(variables), m_top(top) {}

int CNsisStack::PopString(wchar_t* buffer, int capacity) {
  if (capacity > 0) buffer[0] = 0;
  if (m_top == nullptr || *m_top == nullptr) return 1;
  nsis_stack_t* entry = *m_top;
  *m_top = entry->next;
  int limit = capacity < m_stringSize ? capacity : m_stringSize;
  if (limit > 0) {
    // Fails when the text with its terminator doesn't fit. For "abcdef" and a limit of 4, the
    // fallback converts all 7 characters, keeps min(6, 3) = 3 and yields "abc".
    int n = MultiByteToWideChar(CP_ACP, 0, entry->text, -1, buffer, limit);
    if (n <= 0) {
      // Cut at the limit: convert what fits.
      std::string text(entry->text);
      std::wstring wide(text.size() + 1, L'\0');
      int all = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &wide[0], static_cast<int>(wide.size()));
      int keep = all > 0 ? (all - 1 < limit - 1 ? all - 1 : limit - 1) : 0;
      wmemcpy(buffer, wide.c_str(), keep);
      buffer[keep] = 0;
    }
  }
  GlobalFree(entry);
  return 0;
}

void CNsisStack::PushString(const wchar_t* text) {
  if (m_top == nullptr) return;
  auto entry = static_cast<nsis_stack_t*>(GlobalAlloc(GPTR, sizeof(nsis_stack_t) + m_stringSize));
  if (entry == nullptr) return;
  int n = WideCharToMultiByte(CP_ACP, 0, text ? text : L"", -1, entry->text, m_stringSize, nullptr, nullptr);
  // A failed conversion still pushes an entry, with empty text, so the stack depth stays as the
  // reader expects.
  if (n <= 0) entry->text[0] = 0;
  entry->text[m_stringSize - 1] = 0;
  entry->next = *m_top;
  *m_top = entry;
}

LONG_PTR CNsisStack::PopInt() {
  if (m_top == nullptr || *m_top == nullptr) return 0;
  nsis_stack_t* entry = *m_top;
  *m_top = entry->next;
  char text[128];
  strncpy(text, entry->text, 127);
  text[127] = 0;
  GlobalFree(entry);
  return ParseInt(text);
}

void CNsisStack::PushInt(LONG_PTR value) {
  wchar_t text[32];
  swprintf(text, 32, L"%lld", static_cast<long long>(value));
  PushString(text);
}

// Reads hex, octal or decimal by prefix and stops at the first character that doesn't fit: "0x1F"
// gives 31, "017" gives 15, "-12" gives -12. "08" isn't octal and gives 8. Only decimal takes a
// sign.
LONG_PTR CNsisStack::ParseInt(const char* s) {
  long long value = 0;
  bool negative = false;
  if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    for (s += 2;; ++s) {
      int digit;
      if (*s >= '0' && *s <= '9') digit = *s - '0';
      else if (*s >= 'a' && *s <= 'f') digit = *s - 'a' + 10;
      else if (*s >= 'A' && *s <= 'F') digit = *s - 'A' + 10;
      else break;
      value = value * 16 + digit;
    }
  } else if (s[0] == '0' && s[1] >= '0' && s[1] <= '7') {
    for (++s; *s >= '0' && *s <= '7'; ++s) value = value * 8 + (*s - '0');
  } else {
    if (*s == '-') {
      negative = true;
      ++s;
    }
    for (; *s >= '0' && *s <= '9'; ++s) value = value * 10 + (*s - '0');
  }
  return static_cast<LONG_PTR>(negative ? -value : value);
}
