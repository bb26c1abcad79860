// Descriptions of HRESULTs for users, in the module "quartz.dll" (libquartz.so), loaded by name.
#pragma once

#include <Win32/WinTypes.h>

#define MAX_ERROR_TEXT_LEN 160

typedef DWORD(WINAPI* PFN_AMGetErrorTextW)(HRESULT hr, LPWSTR buffer, DWORD size);

extern "C" {
// Copies the description of the code (cut to size - 1 characters) and returns its length; 0 and an
// untouched buffer for a code without description or without room.
DWORD WINAPI AMGetErrorTextW(HRESULT hr, LPWSTR buffer, DWORD size);
}
