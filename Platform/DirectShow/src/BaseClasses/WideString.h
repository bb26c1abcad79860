// Small wide-string helpers shared by the base classes.
#pragma once

#include <Win32/WinTypes.h>

#include <cwchar>

// A new[] copy of the text, null for null.
WCHAR* DupWideString(LPCWSTR text);
// Copies at most cch-1 characters and terminates.
void CopyWideString(WCHAR* dest, size_t cch, LPCWSTR text);
// A CoTaskMemAlloc copy for handing across an interface; null when out of memory.
WCHAR* CoTaskDupWideString(LPCWSTR text);
