/*
 * Offers the D3DX helpers that copy pixels into a surface and create textures with adjusted
 * parameters. Both load functions describe source and destination as plain memory images,
 * translate the filter flags and leave scaling and format conversion to ConvertImage. Texture
 * creation settles size, format and level count first, then asks the device for the texture.
 */
#include <Direct3D9/d3dx9.h>

#include "PixelFormat.h"
#include "SurfaceConverter.h"

namespace {

bool ToScaleFilter(DWORD filter, mcd3d::ScaleFilter* out) {
  // D3DX_DEFAULT has all its bits set, so it must be caught before the mask below reduces it to an
  // unknown filter.
  if (filter == D3DX_DEFAULT) {
    *out = mcd3d::ScaleFilter::Box;
    return true;
  }
  // The low 16 bits pick the filter; modifiers such as mirroring and dithering sit above them and
  // are dropped.
  switch (filter & 0xffff) {
    case D3DX_FILTER_NONE:
      *out = mcd3d::ScaleFilter::None;
      return true;
    case D3DX_FILTER_POINT:
      *out = mcd3d::ScaleFilter::Point;
      return true;
    case D3DX_FILTER_LINEAR:
      *out = mcd3d::ScaleFilter::Linear;
      return true;
    // Triangle has no counterpart of its own here and is served by the box filter.
    case D3DX_FILTER_TRIANGLE:
    case D3DX_FILTER_BOX:
      *out = mcd3d::ScaleFilter::Box;
      return true;
    default:
      return false;
  }
}

// The memory of one of the platform's surfaces (readable whatever its pool or lock state).
bool ImageOf(IDirect3DSurface9* surface, mcd3d::SurfaceImage* image) {
  IMcSurfaceMemory* memory = nullptr;
  if (!surface || FAILED(surface->QueryInterface(IID_IMcSurfaceMemory, reinterpret_cast<void**>(&memory))))
    return false;
  memory->GetImage(image);
  // The interface was needed just for GetImage. The caller's own reference keeps the surface, and
  // so the pixels, alive.
  memory->Release();
  return true;
}

RECT WholeOf(const mcd3d::SurfaceImage& image) {
  return RECT{0, 0, static_cast<LONG>(image.width), static_cast<LONG>(image.height)};
}

}  // namespace

extern "C" HRESULT WINAPI D3DXLoadSurfaceFromSurface(IDirect3DSurface9* pDestSurface, const PALETTEENTRY*,
                                                     const RECT* pDestRect, IDirect3DSurface9* pSrcSurface,
                                                     const PALETTEENTRY*, const RECT* pSrcRect, DWORD Filter,
                                                     D3DCOLOR ColorKey) {
  mcd3d::SurfaceImage src, dst;
  mcd3d::ScaleFilter filter;
  if (!ImageOf(pSrcSurface, &src) || !ImageOf(pDestSurface, &dst) || !ToScaleFilter(Filter, &filter))
    return D3DERR_INVALIDCALL;
  // A null rectangle stands for the whole surface on either side.
  return mcd3d::ConvertImage(src, pSrcRect ? *pSrcRect : WholeOf(src), dst, pDestRect ? *pDestRect : WholeOf(dst),
                             filter, ColorKey);
}

extern "C" HRESULT WINAPI D3DXLoadSurfaceFromMemory(IDirect3DSurface9* pDestSurface, const PALETTEENTRY*,
                                                    const RECT* pDestRect, LPCVOID pSrcMemory, D3DFORMAT SrcFormat,
                                                    UINT SrcPitch, const PALETTEENTRY*, const RECT* pSrcRect,
                                                    DWORD Filter, D3DCOLOR ColorKey) {
  mcd3d::SurfaceImage dst;
  mcd3d::ScaleFilter filter;
  // Unlike a surface, raw memory does not carry its size, so the source rectangle is required.
  if (!pSrcMemory || !pSrcRect || !ImageOf(pDestSurface, &dst) || !ToScaleFilter(Filter, &filter))
    return D3DERR_INVALIDCALL;
  // The null layout makes this a pure support test. Both edges must be positive before they are
  // cast to unsigned.
  if (!mcd3d::GetFormatLayout(SrcFormat, nullptr) || pSrcRect->right <= 0 || pSrcRect->bottom <= 0)
    return D3DXERR_INVALIDDATA;
  // The rectangle is placed within rows that begin at pSrcMemory, so a row must reach its right
  // edge, not just its width. With 32-bit pixels and right at 10, the pitch must be at least 40.
  if (SrcPitch < mcd3d::RowPitch(SrcFormat, static_cast<UINT>(pSrcRect->right))) return D3DERR_INVALIDCALL;
  // The image extends just as far as the rectangle: one of (4, 4, 20, 12) yields a 20 x 12 image.
  const mcd3d::SurfaceImage src{static_cast<BYTE*>(const_cast<void*>(pSrcMemory)), SrcPitch,
                                static_cast<UINT>(pSrcRect->right), static_cast<UINT>(pSrcRect->bottom), SrcFormat};
  return mcd3d::ConvertImage(src, *pSrcRect, dst, pDestRect ? *pDestRect : WholeOf(dst), filter, ColorKey);
}

extern "C" HRESULT WINAPI D3DXCreateTexture(IDirect3DDevice9* pDevice, UINT Width, UINT Height, UINT MipLevels,
                                            DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                                            IDirect3DTexture9** ppTexture) {
  if (!pDevice || !ppTexture) return D3DERR_INVALIDCALL;
  *ppTexture = nullptr;
  if (Width == D3DX_DEFAULT) Width = 0;
  if (Height == D3DX_DEFAULT) Height = 0;
  // With neither side given the texture is 256 x 256; with one given the other copies it, so 64 x
  // 0 becomes 64 x 64.
  if (Width == 0 && Height == 0) Width = Height = 256;
  if (Width == 0) Width = Height;
  if (Height == 0) Height = Width;
  D3DCAPS9 caps;
  if (FAILED(pDevice->GetDeviceCaps(&caps))) return D3DERR_INVALIDCALL;
  if (Width > caps.MaxTextureWidth) Width = caps.MaxTextureWidth;
  if (Height > caps.MaxTextureHeight) Height = caps.MaxTextureHeight;
  mcd3d::FormatLayout layout;
  if (Format == D3DFMT_UNKNOWN || !mcd3d::GetFormatLayout(Format, &layout)) {
    Format = D3DFMT_A8R8G8B8;
    // Reads the layout again so that the test below sees the substituted format.
    mcd3d::GetFormatLayout(Format, &layout);
  }
  if (layout.yuv) {
    // Sub-sampled formats need even sizes and keep one level.
    Width = (Width + layout.xAlign - 1) / layout.xAlign * layout.xAlign;
    // Rounds up to a multiple of the alignment. A 101 x 51 YV12 request becomes 102 x 52, while
    // YUY2 has a yAlign of 1 and keeps 51 rows.
    Height = (Height + layout.yAlign - 1) / layout.yAlign * layout.yAlign;
    MipLevels = 1;
  }
  if (MipLevels == D3DX_DEFAULT) MipLevels = 0;
  UINT full = 1;
  for (UINT w = Width, h = Height; w > 1 || h > 1; w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1) ++full;
  // CDirect3DTexture9::Create refuses more levels than the chain has, so the excess is trimmed
  // here: 16 x 4 with 9 requested gets 5.
  if (MipLevels > full) MipLevels = full;
  return pDevice->CreateTexture(Width, Height, MipLevels, Usage, Format, Pool, ppTexture, nullptr);
}
