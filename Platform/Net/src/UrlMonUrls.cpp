/*
 * Tells whether a URL starts with a known scheme and resolves references against a base, both by
 * way of UrlResolve.h and without state between calls.
 */
#include <Net/UrlMon.h>

#include <Win32/StringApi.h>
#include <Win32/WinError.h>

#include <cwchar>
#include <string>

#include "UrlResolve.h"

namespace {

const wchar_t* const kSchemes[] = {L"http", L"https", L"ftp", L"file", L"mailto", L"res", L"about", L"javascript"};

}  // namespace

extern "C" HRESULT WINAPI IsValidURL(void* bindContext, LPCWSTR url, DWORD reserved) {
  (void)bindContext;
  if (url == nullptr || reserved != 0) return E_INVALIDARG;
  std::wstring scheme = UrlSchemeOf(url);
  // Only the scheme is looked at: "http:" alone passes, while a relative path or "c:\a" has no
  // scheme and gives S_FALSE.
  if (scheme.empty()) return S_FALSE;
  for (const wchar_t* known : kSchemes)
    if (lstrcmpiW(scheme.c_str(), known) == 0) return S_OK;
  return S_FALSE;
}

extern "C" HRESULT WINAPI CoInternetCombineUrl(LPCWSTR base, LPCWSTR relative, DWORD flags, LPWSTR result,
                                               DWORD size, DWORD* length, DWORD reserved) {
  (void)flags;
  (void)reserved;
  if (base == nullptr || relative == nullptr || result == nullptr) return E_INVALIDARG;
  std::wstring combined = ResolveUrl(base, relative);
  if (combined.empty()) return INET_E_INVALID_URL;
  // Set before the size test so that a caller who gets E_POINTER learns the room needed, final 0
  // included. On success it is set again without the 0.
  if (length != nullptr) *length = static_cast<DWORD>(combined.size() + 1);
  if (combined.size() + 1 > size) return E_POINTER;
  wmemcpy(result, combined.c_str(), combined.size() + 1);
  if (length != nullptr) *length = static_cast<DWORD>(combined.size());
  return S_OK;
}
