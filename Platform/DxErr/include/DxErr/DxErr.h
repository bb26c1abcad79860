// Symbolic names of HRESULT codes (COM, Win32, DirectShow, Direct3D 9 and D3DX).
#pragma once

#include <Win32/WinTypes.h>

extern "C" {
// The code's symbolic name, for example "E_FAIL"; "Unknown" for a code that is not listed.
// The text is static and must not be freed.
const CHAR* WINAPI DXGetErrorStringA(HRESULT hr);
const WCHAR* WINAPI DXGetErrorStringW(HRESULT hr);
}

// Text is wide throughout the system.
#define DXGetErrorString DXGetErrorStringW
