// urlmon's type sniffing and URL checks, in the module "urlmon.dll".
#pragma once

#include <Win32/Unknown.h>

#define FMFD_DEFAULT 0x00000000
#define INET_E_INVALID_URL ((HRESULT)0x800C0002L)

typedef HRESULT(WINAPI* PFN_IsValidURL)(void* bindContext, LPCWSTR url, DWORD reserved);
typedef HRESULT(WINAPI* PFN_CoInternetCombineUrl)(LPCWSTR base, LPCWSTR relative, DWORD flags, LPWSTR result,
                                                  DWORD size, DWORD* length, DWORD reserved);

typedef HRESULT(WINAPI* PFN_FindMimeFromData)(void* bindContext, LPCWSTR url, LPVOID buffer, DWORD size,
                                              LPCWSTR proposed, DWORD flags, LPWSTR* mime, DWORD reserved);

extern "C" {
// The MIME type of the bytes in a CoTaskMemAlloc'd text ("application/octet-stream" when unknown);
// E_INVALIDARG without bytes.
HRESULT WINAPI FindMimeFromData(void* bindContext, LPCWSTR url, LPVOID buffer, DWORD size, LPCWSTR proposed,
                                DWORD flags, LPWSTR* mime, DWORD reserved);
// S_OK for an absolute URL of a known scheme (http, https, ftp, file, ...), S_FALSE otherwise.
HRESULT WINAPI IsValidURL(void* bindContext, LPCWSTR url, DWORD reserved);
// The relative URL resolved against the base into result (size characters with the terminator);
// E_POINTER when it does not fit, INET_E_INVALID_URL when the base is not absolute.
HRESULT WINAPI CoInternetCombineUrl(LPCWSTR base, LPCWSTR relative, DWORD flags, LPWSTR result, DWORD size,
                                    DWORD* length, DWORD reserved);
}
