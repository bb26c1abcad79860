/*
 * Maps a video header to a Direct3D format, and a Direct3D format to its bits per pixel.
 */
#include <MediaRuntime/Direct3DFormats.h>

D3DFORMAT D3DFormatFromVideoInfo(const VIDEOINFOHEADER* info) {
  if (!info) return D3DFMT_UNKNOWN;
  const BITMAPINFOHEADER& bmi = info->bmiHeader;
  // Any other compression value is a FOURCC, and Direct3D uses the same number for such formats,
  // so it passes through unchanged.
  if (bmi.biCompression != BI_RGB && bmi.biCompression != BI_BITFIELDS)
    return static_cast<D3DFORMAT>(bmi.biCompression);
  switch (bmi.biBitCount) {
    case 8:
      return D3DFMT_R3G3B2;
    case 16:
      return bmi.biCompression == BI_BITFIELDS ? D3DFMT_R5G6B5 : D3DFMT_X1R5G5B5;
    case 24:
      return D3DFMT_R8G8B8;
    case 32:
      return bmi.biCompression == BI_BITFIELDS ? D3DFMT_X8R8G8B8 : D3DFMT_A8R8G8B8;
    default:
      return D3DFMT_X8R8G8B8;
  }
}

UINT BitsPerPixelOfFormat(D3DFORMAT format) {
  switch (static_cast<DWORD>(format)) {
    case 20:
      return 24;
    case 21:
    case 22:
    case 31:
    case 32:
    case 33:
    case 34:
    case 35:
    case 62:
    case 63:
    case 64:
    case 67:
    case D3DFMT_R8G8_B8G8:
      return 32;
    case 23:
    case 24:
    case 25:
    case 26:
    case 29:
    case 30:
    case 40:
    case 51:
    case 60:
    case 61:
    case D3DFMT_YUY2:
    case D3DFMT_UYVY:
      return 16;
    case 27:
    case 28:
    case 41:
    case 50:
    case 52:
      return 8;
    // An average over the luma and the subsampled chroma planes: 640 x 480 takes 640 * 480 * 12 /
    // 8 = 460800 bytes.
    case D3DFMT_NV12:
    case D3DFMT_YV12:
      return 12;
    default:
      // Formats not listed give 0, so a caller must check before dividing by the result.
      return 0;
  }
}
