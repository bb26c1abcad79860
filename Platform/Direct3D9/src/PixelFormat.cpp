/*
 * Describes the supported pixel formats and derives sizes from that description. GetFormatLayout
 * holds the table, and the other functions consult it first, so a format missing there gets a size
 * of zero or a failed check.
 */
#include "PixelFormat.h"

namespace mcd3d {

bool GetFormatLayout(D3DFORMAT format, FormatLayout* layout) {
  FormatLayout l{0, 1, 1, false, false, false};
  switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_A8B8G8R8:
      l.bitsPerPixel = 32;
      l.alpha = true;
      break;
    case D3DFMT_X8R8G8B8:
    case D3DFMT_X8B8G8R8:
      l.bitsPerPixel = 32;
      break;
    case D3DFMT_R8G8B8:
      l.bitsPerPixel = 24;
      break;
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
      l.bitsPerPixel = 16;
      l.alpha = true;
      break;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_X4R4G4B4:
      l.bitsPerPixel = 16;
      break;
    case D3DFMT_R3G3B2:
    case D3DFMT_L8:
      l.bitsPerPixel = 8;
      break;
    case D3DFMT_A8:
      l.bitsPerPixel = 8;
      l.alpha = true;
      break;
    case D3DFMT_YUY2:
    case D3DFMT_UYVY:
      l.bitsPerPixel = 16;
      l.xAlign = 2;
      l.yuv = true;
      break;
    case D3DFMT_YV12:
    case D3DFMT_NV12:
      l.bitsPerPixel = 12;
      l.xAlign = 2;
      l.yAlign = 2;
      l.yuv = true;
      l.planar = true;
      break;
    default:
      return false;
  }
  // The pointer may be null when a caller just wants to know whether the format is supported.
  if (layout) *layout = l;
  return true;
}

UINT RowPitch(D3DFORMAT format, UINT width) {
  FormatLayout l;
  if (!GetFormatLayout(format, &l)) return 0;
  // For planar formats this is the pitch of the luma plane, at one byte per pixel.
  if (l.planar) return width;
  return width * (l.bitsPerPixel / 8);
}

size_t SurfaceBytes(D3DFORMAT format, UINT width, UINT height) {
  FormatLayout l;
  if (!GetFormatLayout(format, &l) || width == 0 || height == 0) return 0;
  if (width % l.xAlign != 0 || height % l.yAlign != 0) return 0;
  // Luma takes one byte per pixel and chroma half as much again: 4 x 2 needs 8 + 4 = 12 bytes.
  // Widening the first factor makes the product use size_t.
  if (l.planar) return static_cast<size_t>(width) * height * 3 / 2;
  return static_cast<size_t>(RowPitch(format, width)) * height;
}

bool IsValidRect(D3DFORMAT format, UINT width, UINT height, const RECT& rect) {
  FormatLayout l;
  if (!GetFormatLayout(format, &l)) return false;
  // Negative and empty rectangles go first, which makes the unsigned casts below exact.
  if (rect.left < 0 || rect.top < 0 || rect.left >= rect.right || rect.top >= rect.bottom) return false;
  if (static_cast<UINT>(rect.right) > width || static_cast<UINT>(rect.bottom) > height) return false;
  // Both edges must fall on a sample boundary: in YUY2 a left edge of 1 would split a pair of
  // pixels that share chroma.
  if (rect.left % l.xAlign || rect.right % l.xAlign) return false;
  if (rect.top % l.yAlign || rect.bottom % l.yAlign) return false;
  return true;
}

}  // namespace mcd3d
