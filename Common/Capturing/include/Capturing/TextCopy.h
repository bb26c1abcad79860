// Copies of wide text owned by the graphs and holders (allocated with new[], freed with delete[]).
#pragma once

#include <Win32/WinTypes.h>

#include <cwchar>

// A new[] copy of text; null for null.
inline LPWSTR CopyText(LPCWSTR text) {
  if (!text) return nullptr;
  const size_t length = wcslen(text);
  LPWSTR copy = new WCHAR[length + 1];
  wmemcpy(copy, text, length + 1);
  return copy;
}

// Replaces *stored by a copy of text (null clears it).
inline void ReplaceText(LPWSTR* stored, LPCWSTR text) {
  LPWSTR copy = CopyText(text);
  delete[] *stored;
  *stored = copy;
}
