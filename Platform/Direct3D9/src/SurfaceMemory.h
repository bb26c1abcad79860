// Private face of the software device's surfaces: direct access to their memory for copies and D3DX.
#pragma once

#include <Direct3D9/d3d9.h>

namespace mcd3d {

// A view of an image in memory: the whole surface (or the caller's memory), not a sub-rectangle.
struct SurfaceImage {
  BYTE* bits;
  UINT pitch;  // bytes per row (the luma row for planar formats)
  UINT width;
  UINT height;
  D3DFORMAT format;
};

}  // namespace mcd3d

// {6C1F7E2A-3B4D-4E5F-8A9B-0C1D2E3F4A5B}
MC_INTERFACE_IID(IMcSurfaceMemory, 0x6C1F7E2A, 0x3B4D, 0x4E5F, 0x8A, 0x9B, 0x0C, 0x1D, 0x2E, 0x3F, 0x4A, 0x5B);
struct IMcSurfaceMemory : public IUnknown {
  // The surface's memory, readable and writable whether or not the surface is lockable or locked.
  STDMETHOD_(void, GetImage)(mcd3d::SurfaceImage* image) = 0;
  STDMETHOD_(D3DPOOL, GetPool)() = 0;
};
