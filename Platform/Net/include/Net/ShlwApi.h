// shlwapi's URL combination, in the module "shlwapi.dll".
#pragma once

#include <Win32/WinTypes.h>

typedef HRESULT(WINAPI* PFN_UrlCombineW)(LPCWSTR base, LPCWSTR relative, LPWSTR combined, DWORD* size, DWORD flags);

extern "C" {
// The relative URL resolved against the base. *size gives the buffer's capacity and receives the
// length without the terminator; E_POINTER with the size needed (terminator included) when too small.
HRESULT WINAPI UrlCombineW(LPCWSTR base, LPCWSTR relative, LPWSTR combined, DWORD* size, DWORD flags);
}
