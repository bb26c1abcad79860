// urlmon's type sniffing, in the module "urlmon.dll".
#pragma once

#include <Win32/Unknown.h>

#define FMFD_DEFAULT 0x00000000

typedef HRESULT(WINAPI* PFN_FindMimeFromData)(void* bindContext, LPCWSTR url, LPVOID buffer, DWORD size,
                                              LPCWSTR proposed, DWORD flags, LPWSTR* mime, DWORD reserved);

extern "C" {
// The MIME type of the bytes in a CoTaskMemAlloc'd text ("application/octet-stream" when unknown);
// E_INVALIDARG without bytes.
HRESULT WINAPI FindMimeFromData(void* bindContext, LPCWSTR url, LPVOID buffer, DWORD size, LPCWSTR proposed,
                                DWORD flags, LPWSTR* mime, DWORD reserved);
}
