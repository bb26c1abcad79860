/*
 * Translates between DIB headers and the Qt image formats that hold their pixels, and answers size
 * and layout queries about a bitmap. DibLayout is the common gate: code that creates, reads or
 * writes a DIB asks it first and gives up when it returns false. The destructor and Describe rely
 * on the fields that the creating function filled in, above all on surface, which must be set
 * before Describe is called.
 */
#include "BitmapObject.h"

#include <Win32/MemoryApi.h>

#include <cstdlib>
#include <cstring>

// The surface is dropped first because it may borrow the memory released after it. A bitmap has a
// view, its own bits or neither, and std::free accepts null.
BitmapObject::~BitmapObject() {
  surface.reset();
  if (view) UnmapViewOfFile(view);
  std::free(ownedBits);
}

// Accepts 16, 24 and 32 bits per pixel in the mask orders checked below. Rows are rounded up to 4
// bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 * 4 = 16 bytes. The outputs are
// meaningful only when it returns true, and a negative height is valid: it marks a top-down DIB.
bool DibLayout(const BITMAPINFO* info, QImage::Format* format, int* stride, DWORD* masks) {
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biWidth <= 0 || h.biHeight == 0 || h.biPlanes > 1) return false;
  if (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS) return false;
  const DWORD* fields = reinterpret_cast<const DWORD*>(reinterpret_cast<const BYTE*>(info) + h.biSize);
  masks[0] = masks[1] = masks[2] = 0;
  switch (h.biBitCount) {
    case 32:
      if (h.biCompression == BI_BITFIELDS &&
          !(fields[0] == 0xFF0000 && fields[1] == 0xFF00 && fields[2] == 0xFF))
        return false;
      *format = QImage::Format_RGB32;
      break;
    case 24:
      if (h.biCompression != BI_RGB) return false;
      *format = QImage::Format_BGR888;
      break;
    case 16:
      if (h.biCompression == BI_BITFIELDS) {
        if (fields[0] == 0xF800 && fields[1] == 0x07E0 && fields[2] == 0x001F) {
          *format = QImage::Format_RGB16;
          masks[0] = fields[0], masks[1] = fields[1], masks[2] = fields[2];
        } else if (fields[0] == 0x7C00 && fields[1] == 0x03E0 && fields[2] == 0x001F) {
          *format = QImage::Format_RGB555;
          masks[0] = fields[0], masks[1] = fields[1], masks[2] = fields[2];
        } else {
          return false;
        }
      } else {
        *format = QImage::Format_RGB555;
      }
      break;
    default:
      return false;
  }
  *stride = ((h.biWidth * h.biBitCount + 31) / 32) * 4;
  return true;
}

int BitmapObject::Describe(int size, void* buffer) const {
  BITMAP bm{};
  bm.bmWidth = surface->Width();
  bm.bmHeight = surface->Height();
  bm.bmPlanes = 1;
  bm.bmBitsPixel = static_cast<WORD>(bitsPerPixel);
  bm.bmWidthBytes = dib ? static_cast<LONG>(surface->Memory().bytesPerLine())
                        : ((bm.bmWidth * bitsPerPixel + 15) / 16) * 2;
  bm.bmBits = dib ? const_cast<uchar*>(surface->Memory().constBits()) : nullptr;
  // A null buffer asks how many bytes the full description takes.
  if (!buffer) return dib ? static_cast<int>(sizeof(DIBSECTION)) : static_cast<int>(sizeof(BITMAP));
  if (dib && size >= static_cast<int>(sizeof(DIBSECTION))) {
    DIBSECTION ds{};
    ds.dsBm = bm;
    ds.dsBmih = header;
    std::memcpy(ds.dsBitfields, masks, sizeof(masks));
    ds.dshSection = section;
    ds.dsOffset = offset;
    std::memcpy(buffer, &ds, sizeof(ds));
    return sizeof(DIBSECTION);
  }
  if (size < static_cast<int>(sizeof(BITMAP))) return 0;
  std::memcpy(buffer, &bm, sizeof(bm));
  return sizeof(BITMAP);
}
