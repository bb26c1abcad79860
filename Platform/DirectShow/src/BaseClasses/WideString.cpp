/*
 * Copies wide strings with their terminator into new[] memory, a caller's buffer or COM task
 * memory.
 */
#include "WideString.h"

#include <Com/Com.h>

WCHAR* DupWideString(LPCWSTR text) {
  if (!text) return nullptr;
  size_t n = std::wcslen(text);
  auto* copy = new WCHAR[n + 1];
  std::wmemcpy(copy, text, n + 1);
  return copy;
}

void CopyWideString(WCHAR* dest, size_t cch, LPCWSTR text) {
  if (cch == 0) return;
  size_t n = text ? std::wcslen(text) : 0;
  // With cch 4 and "abcdef", n drops from 6 to 3, which leaves dest[3] for the terminator.
  if (n > cch - 1) n = cch - 1;
  if (n) std::wmemcpy(dest, text, n);
  dest[n] = L'\0';
}

WCHAR* CoTaskDupWideString(LPCWSTR text) {
  if (!text) text = L"";
  size_t n = std::wcslen(text);
  auto* copy = static_cast<WCHAR*>(CoTaskMemAlloc((n + 1) * sizeof(WCHAR)));
  if (copy) std::wmemcpy(copy, text, n + 1);
  return copy;
}
