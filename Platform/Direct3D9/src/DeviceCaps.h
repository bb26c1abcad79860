// What the software adapter reports about itself.
#pragma once

#include <Direct3D9/d3d9.h>

namespace mcd3d {

void FillDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps);
// The mode of the one adapter's display.
D3DDISPLAYMODE AdapterMode();
// Formats a back buffer may have.
bool IsBackBufferFormat(D3DFORMAT format);

}  // namespace mcd3d
