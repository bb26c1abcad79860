// Private face of this layer's devices: makes a device lost, as a display change does to a
// hardware device, so that the code that recovers from it can run.
#pragma once

#include <Direct3D9/d3d9.h>

// {3E5A7C19-2B4D-4F61-8A3C-5D7E9F1B2C4A}
MC_INTERFACE_IID(IMcDeviceLoss, 0x3E5A7C19, 0x2B4D, 0x4F61, 0x8A, 0x3C, 0x5D, 0x7E, 0x9F, 0x1B, 0x2C, 0x4A);
struct IMcDeviceLoss : public IUnknown {
  // From now until the next successful Reset, TestCooperativeLevel answers D3DERR_DEVICENOTRESET.
  STDMETHOD(MarkLost)() = 0;
};
