// D3DX 9: surface loading with format conversion and scaling, texture creation.
// Conversions between the RGB formats and the video formats (YUY2, UYVY, YV12, NV12) use BT.601 with
// studio range (Y 16..235, chroma 16..240). Video formats need even rectangles on their sub-sampled axes.
#pragma once

#include "d3d9.h"

#define D3DX_DEFAULT ((UINT)-1)
#define D3DX_DEFAULT_NONPOW2 ((UINT)-2)
#define D3DX_FROM_FILE ((UINT)-3)

#define D3DX_FILTER_NONE (1 << 0)
#define D3DX_FILTER_POINT (2 << 0)
#define D3DX_FILTER_LINEAR (3 << 0)
#define D3DX_FILTER_TRIANGLE (4 << 0)
#define D3DX_FILTER_BOX (5 << 0)
#define D3DX_FILTER_MIRROR_U (1 << 16)
#define D3DX_FILTER_MIRROR_V (2 << 16)
#define D3DX_FILTER_MIRROR_W (4 << 16)
#define D3DX_FILTER_MIRROR (7 << 16)
#define D3DX_FILTER_DITHER (1 << 19)
#define D3DX_FILTER_DITHER_DIFFUSION (2 << 19)
#define D3DX_FILTER_SRGB_IN (1 << 21)
#define D3DX_FILTER_SRGB_OUT (2 << 21)
#define D3DX_FILTER_SRGB (3 << 21)

#define _FACDD 0x876
#define MAKE_DDHRESULT(code) MAKE_HRESULT(1, _FACDD, code)
#define D3DXERR_CANNOTMODIFYINDEXBUFFER MAKE_DDHRESULT(2900)
#define D3DXERR_INVALIDMESH MAKE_DDHRESULT(2901)
#define D3DXERR_CANNOTATTRSORT MAKE_DDHRESULT(2902)
#define D3DXERR_SKINNINGNOTSUPPORTED MAKE_DDHRESULT(2903)
#define D3DXERR_TOOMANYINFLUENCES MAKE_DDHRESULT(2904)
#define D3DXERR_INVALIDDATA MAKE_DDHRESULT(2905)
#define D3DXERR_LOADEDMESHASNODATA MAKE_DDHRESULT(2906)
#define D3DXERR_DUPLICATENAMEDFRAGMENT MAKE_DDHRESULT(2907)
#define D3DXERR_CANNOTREMOVELASTITEM MAKE_DDHRESULT(2908)

typedef struct _D3DXRTS_DESC {
  UINT Width;
  UINT Height;
  D3DFORMAT Format;
  BOOL DepthStencil;
  D3DFORMAT DepthStencilFormat;
} D3DXRTS_DESC;

// Draws into a surface: BeginScene makes it the device's render target (with a viewport of its size)
// and begins a scene; EndScene ends the scene and gives the device its previous target and viewport back.
MC_INTERFACE_IID(ID3DXRenderToSurface, 0x6985F346, 0x2C3D, 0x43B3, 0xBE, 0x8B, 0xDA, 0xAE, 0x8A, 0x03, 0xD8, 0x94);
struct ID3DXRenderToSurface : public IUnknown {
  STDMETHOD(GetDevice)(IDirect3DDevice9** ppDevice) = 0;
  STDMETHOD(GetDesc)(D3DXRTS_DESC* pDesc) = 0;
  STDMETHOD(BeginScene)(IDirect3DSurface9* pSurface, const D3DVIEWPORT9* pViewport) = 0;
  STDMETHOD(EndScene)(DWORD MipFilter) = 0;
  STDMETHOD(OnLostDevice)() = 0;
  STDMETHOD(OnResetDevice)() = 0;
};
typedef ID3DXRenderToSurface* LPD3DXRENDERTOSURFACE;

extern "C" {
// Copies a rectangle of one surface into a rectangle of another, converting the format and scaling with
// Filter (D3DX_FILTER_NONE copies without scaling and leaves the uncovered part transparent black;
// POINT takes the nearest pixel; LINEAR interpolates bilinearly; TRIANGLE, BOX and D3DX_DEFAULT average the
// covered area when shrinking and interpolate bilinearly when enlarging).
// Source pixels equal to a non-zero ColorKey (as A8R8G8B8) become transparent black. Palettes are not used.
HRESULT WINAPI D3DXLoadSurfaceFromSurface(IDirect3DSurface9* pDestSurface, const PALETTEENTRY* pDestPalette,
                                          const RECT* pDestRect, IDirect3DSurface9* pSrcSurface,
                                          const PALETTEENTRY* pSrcPalette, const RECT* pSrcRect, DWORD Filter,
                                          D3DCOLOR ColorKey);

// The same from memory. pSrcRect is required; the memory holds an image of pSrcRect->right x pSrcRect->bottom
// pixels with SrcPitch bytes per row (the luma row for YV12 and NV12, whose chroma planes follow the luma
// plane: YV12 with V then U at SrcPitch / 2, NV12 with interleaved U/V at SrcPitch).
HRESULT WINAPI D3DXLoadSurfaceFromMemory(IDirect3DSurface9* pDestSurface, const PALETTEENTRY* pDestPalette,
                                         const RECT* pDestRect, LPCVOID pSrcMemory, D3DFORMAT SrcFormat,
                                         UINT SrcPitch, const PALETTEENTRY* pSrcPalette, const RECT* pSrcRect,
                                         DWORD Filter, D3DCOLOR ColorKey);

// Creates a texture, adjusting the request to what the device supports: D3DX_DEFAULT or 0 for the size gives
// 256, Levels 0 or D3DX_DEFAULT gives a full chain, D3DFMT_UNKNOWN gives A8R8G8B8.
HRESULT WINAPI D3DXCreateTexture(IDirect3DDevice9* pDevice, UINT Width, UINT Height, UINT MipLevels, DWORD Usage,
                                 D3DFORMAT Format, D3DPOOL Pool, IDirect3DTexture9** ppTexture);

// Vectors and matrices (row vectors, as Direct3D 9 uses them).
typedef struct D3DXVECTOR3 {
  float x, y, z;
} D3DXVECTOR3;
typedef D3DMATRIX D3DXMATRIX;

// Left-handed view matrix looking from pEye at pAt.
D3DXMATRIX* WINAPI D3DXMatrixLookAtLH(D3DXMATRIX* pOut, const D3DXVECTOR3* pEye, const D3DXVECTOR3* pAt,
                                      const D3DXVECTOR3* pUp);
// Left-handed perspective projection: z in [zn, zf] maps to depth [0, 1].
D3DXMATRIX* WINAPI D3DXMatrixPerspectiveFovLH(D3DXMATRIX* pOut, float fovy, float Aspect, float zn, float zf);

HRESULT WINAPI D3DXCreateRenderToSurface(IDirect3DDevice9* pDevice, UINT Width, UINT Height, D3DFORMAT Format,
                                         BOOL DepthStencil, D3DFORMAT DepthStencilFormat,
                                         LPD3DXRENDERTOSURFACE* ppRenderToSurface);
}
