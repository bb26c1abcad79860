/*
 * Reports fixed capabilities, one fixed display mode and the accepted back buffer formats. The
 * answers are constants apart from the adapter number and device type, which are echoed from the
 * caller.
 */
#include "DeviceCaps.h"

#include <cstring>

namespace mcd3d {

void FillDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) {
  // Clearing first means that a capability not set below reads as absent instead of as leftover
  // memory.
  std::memset(caps, 0, sizeof(*caps));
  caps->DeviceType = type;
  caps->AdapterOrdinal = adapter;
  caps->Caps2 = D3DCAPS2_DYNAMICTEXTURES;
  caps->PresentationIntervals = D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE;
  caps->DevCaps = D3DDEVCAPS_EXECUTESYSTEMMEMORY | D3DDEVCAPS_TLVERTEXSYSTEMMEMORY | D3DDEVCAPS_TEXTURESYSTEMMEMORY;
  caps->TextureCaps = D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_MIPMAP;
  // Shared by texture sampling and StretchRect. The mip filters are added for textures alone, as a
  // stretch between two surfaces has no mip chain.
  const DWORD filters = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFPOINT |
                        D3DPTFILTERCAPS_MAGFLINEAR;
  caps->TextureFilterCaps = filters | D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR;
  caps->StretchRectFilterCaps = filters;
  // D3DXCreateTexture trims requested sizes to these limits.
  caps->MaxTextureWidth = caps->MaxTextureHeight = 8192;
  caps->MaxTextureRepeat = 8192;
  caps->MaxTextureAspectRatio = 8192;
  caps->MaxAnisotropy = 1;
  caps->MaxTextureBlendStages = 8;
  caps->MaxSimultaneousTextures = 8;
  caps->MaxStreams = 16;
  caps->MaxStreamStride = 255;
  caps->MaxPrimitiveCount = 0xFFFFF;
  caps->MaxVertexIndex = 0xFFFFFF;
  // No shader runs on this device: every shader call is refused, so no version is claimed.
  caps->VertexShaderVersion = D3DVS_VERSION(0, 0);
  caps->MaxVertexShaderConst = 0;
  caps->PixelShaderVersion = D3DPS_VERSION(0, 0);
  caps->PixelShader1xMaxValue = 0.0f;
  caps->MaxPointSize = 1.0f;
  caps->MasterAdapterOrdinal = 0;
  caps->AdapterOrdinalInGroup = 0;
  caps->NumberOfAdaptersInGroup = 1;
  caps->NumSimultaneousRTs = 1;
}

// The fields are width, height, refresh rate and format; the display itself is not queried.
D3DDISPLAYMODE AdapterMode() { return D3DDISPLAYMODE{1920, 1080, 60, D3DFMT_X8R8G8B8}; }

// Accepts 16-bit and 32-bit RGB layouts; 24-bit RGB and video formats are among those refused.
bool IsBackBufferFormat(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
      return true;
    default:
      return false;
  }
}

}  // namespace mcd3d
