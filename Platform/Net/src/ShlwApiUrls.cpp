/*
 * Resolves a reference against a base URL with ResolveUrl and copies the result into the caller's
 * buffer.
 */
#include <Net/ShlwApi.h>

#include <Win32/WinError.h>

#include <cwchar>
#include <string>

#include "UrlResolve.h"

extern "C" HRESULT WINAPI UrlCombineW(LPCWSTR base, LPCWSTR relative, LPWSTR combined, DWORD* size, DWORD flags) {
  (void)flags;
  if (base == nullptr || relative == nullptr || size == nullptr || *size == 0) return E_INVALIDARG;
  std::wstring text = ResolveUrl(base, relative);
  if (text.empty()) return E_INVALIDARG;
  if (combined == nullptr || text.size() + 1 > *size) {
    *size = static_cast<DWORD>(text.size() + 1);
    return E_POINTER;
  }
  wmemcpy(combined, text.c_str(), text.size() + 1);
  *size = static_cast<DWORD>(text.size());
  return S_OK;
}
