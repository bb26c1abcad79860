#include <Direct3D9/d3d9.h>

#include <new>

#include "CDirect3D9.h"

extern "C" IDirect3D9* WINAPI Direct3DCreate9(UINT SDKVersion) {
  // The debug runtime's version carries the top bit.
  if ((SDKVersion & 0x7fffffffu) != D3D_SDK_VERSION) return nullptr;
  return new (std::nothrow) CDirect3D9();
}
