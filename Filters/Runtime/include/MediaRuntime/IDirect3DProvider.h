// Holder of one Direct3D 9 device with surface and texture factories, shared across the system.
#pragma once

#include <Direct3D9/d3d9.h>
#include <Win32/Unknown.h>

// {047A00CD-B78E-48BC-9AFB-71627F860A4A}
MC_INTERFACE_IID(IDirect3DProvider, 0x047A00CD, 0xB78E, 0x48BC, 0x9A, 0xFB, 0x71, 0x62, 0x7F, 0x86, 0x0A, 0x4A);
struct IDirect3DProvider : public IUnknown {
  // Creates the device when there is none; E_OUTOFMEMORY when there is still none.
  STDMETHOD(GetDevice)(IDirect3DDevice9** ppDevice) = 0;
  // Adopts a device (one reference kept) or, with null, forgets it.
  STDMETHOD(SetDevice)(IDirect3DDevice9* pDevice) = 0;
  // Retried once in the default pool when the asked pool fails.
  STDMETHOD(CreateOffscreenSurface)(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                    IDirect3DSurface9** ppSurface) = 0;
  // Level 0 of a new texture; an offscreen surface when no texture can be made.
  STDMETHOD(CreateSurface)(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                           IDirect3DSurface9** ppSurface) = 0;
  STDMETHOD(CreateTexture)(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                           IDirect3DTexture9** ppTexture) = 0;
  STDMETHOD_(D3DPOOL, GetDefaultPool)() = 0;
};
