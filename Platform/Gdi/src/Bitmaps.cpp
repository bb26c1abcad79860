/*
 * Creates bitmaps and copies pixels between them, DIBs and caller memory. Each creating function
 * prepares a BitmapObject with its surface and registers it through AddBitmap, while the copying
 * functions look the object up by handle and return 0 when it is not a bitmap. DIB section
 * surfaces borrow mapped or allocated memory that the BitmapObject releases; the other created
 * bitmaps own a 32-bit picture or share a given surface. DIB rows may be stored in either order,
 * so the copy loops convert between memory rows and picture rows.
 */
#include <Gdi/GdiBridge.h>
#include <Gdi/WinGdi.h>
#include <Win32/MemoryApi.h>
#include <Win32/WinError.h>

#include <cstdlib>
#include <cstring>

#include "BitmapObject.h"

namespace {
HBITMAP Fail(DWORD error) {
  SetLastError(error);
  return nullptr;
}

HBITMAP AddBitmap(std::shared_ptr<BitmapObject> bitmap) {
  return static_cast<HBITMAP>(GdiObjects::Add(std::move(bitmap)));
}

std::shared_ptr<BitmapObject> OwnedBitmap(QImage image) {
  auto bitmap = std::make_shared<BitmapObject>();
  bitmap->bitsPerPixel = image.depth();
  bitmap->surface = std::make_shared<ImageSurface>(std::move(image));
  return bitmap;
}

}  // namespace

// Copies DIB rows (in the DIB's row order) into a top-down picture of the DIB's format.
QImage PictureFromDib(const BITMAPINFO* info, const void* bits) {
  QImage::Format format;
  int stride;
  DWORD masks[3];
  if (!DibLayout(info, &format, &stride, masks)) return QImage();
  const BITMAPINFOHEADER& h = info->bmiHeader;
  int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  QImage image(h.biWidth, height, format);
  if (image.isNull()) return image;
  const BYTE* src = static_cast<const BYTE*>(bits);
  int rowBytes = std::min<int>(stride, image.bytesPerLine());
  for (int y = 0; y < height; ++y) {
    // A positive height means that the last row comes first in memory: with 3 rows, picture row 0
    // is read from memory row 2.
    int memoryRow = h.biHeight < 0 ? y : height - 1 - y;
    std::memcpy(image.scanLine(y), src + static_cast<size_t>(memoryRow) * stride, rowBytes);
  }
  return image.convertToFormat(QImage::Format_RGB32);
}

std::shared_ptr<ImageSurface> GdiBitmapSurface(HBITMAP handle) {
  auto bitmap = GdiObjects::FindAs<BitmapObject>(handle, OBJ_BITMAP);
  return bitmap ? bitmap->surface : nullptr;
}

HBITMAP GdiCreateBitmapFromImage(const QImage& picture) {
  if (picture.isNull()) return Fail(ERROR_INVALID_PARAMETER);
  QImage image = picture.convertToFormat(QImage::Format_RGB32);
  if (image.isNull()) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  // convertToFormat returns an image sharing the same bytes when the picture is already RGB32.
  // Detaching gives the bitmap its own copy, so drawing on it cannot show up in the caller's
  // picture.
  image.detach();
  return AddBitmap(OwnedBitmap(std::move(image)));
}

extern "C" {
// The pointer handed out through bits and the surface refer to the same memory, so what the
// program writes there is what GDI draws from. On an early return the local shared_ptr destroys
// the BitmapObject, which also releases a view or buffer already obtained.
HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset) {
  // Cleared first, so that each failure below leaves the caller with null and not a stale pointer.
  if (bits) *bits = nullptr;
  if (!info || usage != DIB_RGB_COLORS) return Fail(ERROR_INVALID_PARAMETER);
  QImage::Format format;
  int stride;
  auto bitmap = std::make_shared<BitmapObject>();
  if (!DibLayout(info, &format, &stride, bitmap->masks)) return Fail(ERROR_INVALID_PARAMETER);
  const BITMAPINFOHEADER& h = info->bmiHeader;
  int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  size_t size = static_cast<size_t>(stride) * height;
  void* memory = nullptr;
  if (section) {
    if (offset % 4 != 0) return Fail(ERROR_INVALID_PARAMETER);
    // The view starts at 0 because MapViewOfFile wants offsets on its allocation granularity,
    // which a DIB offset need not meet. It therefore covers offset + size bytes, and the pixels
    // begin offset bytes into it.
    bitmap->view = MapViewOfFile(section, FILE_MAP_ALL_ACCESS, 0, 0, offset + size);
    if (!bitmap->view) return nullptr;  // the mapping's error stays
    memory = static_cast<BYTE*>(bitmap->view) + offset;
  } else {
    // Zeroed memory makes a new section start out black.
    bitmap->ownedBits = std::calloc(1, size);
    if (!bitmap->ownedBits) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    memory = bitmap->ownedBits;
  }
  bitmap->dib = true;
  bitmap->header = h;
  // Only the fixed part of the header is copied, so the size is reset in case the caller passed a
  // longer header version.
  bitmap->header.biSize = sizeof(BITMAPINFOHEADER);
  if (bitmap->header.biSizeImage == 0) bitmap->header.biSizeImage = static_cast<DWORD>(size);
  bitmap->section = section;
  bitmap->offset = offset;
  bitmap->bitsPerPixel = h.biBitCount;
  // The surface does not own this memory; the BitmapObject keeps it until its destructor runs. The
  // height is passed as a positive number and the row order separately as a flag.
  bitmap->surface = std::make_shared<ImageSurface>(memory, h.biWidth, height, stride, format, h.biHeight > 0);
  if (bits) *bits = memory;
  return AddBitmap(std::move(bitmap));
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  if (width < 0 || height < 0 || planes > 1) return Fail(ERROR_INVALID_PARAMETER);
  // If either side is zero both become 1, so 5 x 0 also gives a 1 x 1 bitmap.
  if (width == 0 || height == 0) width = height = 1;
  QImage image(width, height, QImage::Format_RGB32);
  if (image.isNull()) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  image.fill(0);
  if (bits) {
    const BYTE* src = static_cast<const BYTE*>(bits);
    if (bitsPerPixel == 32) {
      for (int y = 0; y < height; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(src + static_cast<size_t>(y) * width * 4);
        uint32_t* out = reinterpret_cast<uint32_t*>(image.scanLine(y));
        // Format_RGB32 expects 0xFF in the top byte, which callers often leave at zero.
        for (int x = 0; x < width; ++x) out[x] = row[x] | 0xFF000000u;
      }
    } else if (bitsPerPixel == 1) {
      int rowBytes = ((width + 15) / 16) * 2;  // device bitmaps pad rows to words
      for (int y = 0; y < height; ++y) {
        uint32_t* out = reinterpret_cast<uint32_t*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
          // The highest bit is the leftmost pixel: x = 10 is tested in byte 1 with 0x80 >> 2 =
          // 0x20. Set bits become white and clear bits black.
          bool set = src[static_cast<size_t>(y) * rowBytes + x / 8] & (0x80 >> (x % 8));
          out[x] = set ? 0xFFFFFFFFu : 0xFF000000u;
        }
      }
    } else {
      return Fail(ERROR_INVALID_PARAMETER);
    }
  } else if (bitsPerPixel != 1 && bitsPerPixel != 32 && bitsPerPixel != 24 && bitsPerPixel != 16) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  auto bitmap = OwnedBitmap(std::move(image));
  // The pixels are stored with 32 bits in any case; a monochrome bitmap just remembers its depth
  // for Describe.
  bitmap->bitsPerPixel = bitsPerPixel == 1 ? 1 : 32;
  return AddBitmap(std::move(bitmap));
}

HBITMAP CreateCompatibleBitmap(HDC, int width, int height) {
  return CreateBitmap(width, height, 1, 32, nullptr);
}

// With CBM_INIT the bitmap's size comes from info, and header only has to be non-null.
HBITMAP CreateDIBitmap(HDC, const BITMAPINFOHEADER* header, DWORD init, const void* bits, const BITMAPINFO* info,
                       UINT usage) {
  if (!header) return Fail(ERROR_INVALID_PARAMETER);
  int height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
  if (!(init & CBM_INIT)) return CreateBitmap(header->biWidth, height, 1, 32, nullptr);
  if (!bits || !info || usage != DIB_RGB_COLORS) return Fail(ERROR_INVALID_PARAMETER);
  QImage image = PictureFromDib(info, bits);
  if (image.isNull()) return Fail(ERROR_INVALID_PARAMETER);
  return AddBitmap(OwnedBitmap(std::move(image)));
}

int GetDIBits(HDC, HBITMAP handle, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage) {
  auto bitmap = GdiObjects::FindAs<BitmapObject>(handle, OBJ_BITMAP);
  if (!bitmap || !info || usage != DIB_RGB_COLORS) return 0;
  BITMAPINFOHEADER& h = info->bmiHeader;
  const ImageSurface& surface = *bitmap->surface;
  if (!bits) {
    // A zero bit count asks for the bitmap's own description. With a count filled in, the header
    // is kept and only the image size is worked out: 5 x 3 pixels of 24 bits need 16 * 3 = 48
    // bytes.
    if (h.biBitCount == 0) {
      h.biWidth = surface.Width();
      h.biHeight = surface.Height();
      h.biPlanes = 1;
      h.biBitCount = static_cast<WORD>(bitmap->dib ? bitmap->bitsPerPixel : 32);
      h.biCompression = BI_RGB;
    }
    h.biSizeImage = ((h.biWidth * h.biBitCount + 31) / 32) * 4 * static_cast<DWORD>(h.biHeight < 0 ? -h.biHeight : h.biHeight);
    return surface.Height();
  }
  QImage::Format format;
  int stride;
  DWORD masks[3];
  if (!DibLayout(info, &format, &stride, masks)) return 0;
  int height = surface.Height();
  int outHeight = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  // Scan lines are counted from the bottom of the picture.
  QImage picture = surface.Picture().convertToFormat(format);
  // Cuts or widens the picture to the caller's width, so that the rows copied below match the
  // layout of the output buffer.
  if (h.biWidth != picture.width()) picture = picture.copy(0, 0, h.biWidth, height);
  int copied = 0;
  BYTE* out = static_cast<BYTE*>(bits);
  int rowBytes = std::min<int>(stride, picture.bytesPerLine());
  for (UINT i = 0; i < lines; ++i) {
    int fromBottom = static_cast<int>(start + i);
    if (fromBottom >= height || static_cast<int>(i) >= outHeight) break;
    int y = height - 1 - fromBottom;
    int outRow = h.biHeight < 0 ? outHeight - 1 - static_cast<int>(i) : static_cast<int>(i);
    std::memcpy(out + static_cast<size_t>(outRow) * stride, picture.constScanLine(y), rowBytes);
    ++copied;
  }
  return copied;
}

int SetDIBits(HDC, HBITMAP handle, UINT start, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage) {
  auto bitmap = GdiObjects::FindAs<BitmapObject>(handle, OBJ_BITMAP);
  if (!bitmap || !info || !bits || usage != DIB_RGB_COLORS) return 0;
  QImage picture = PictureFromDib(info, bits);
  if (picture.isNull()) return 0;
  ImageSurface& surface = *bitmap->surface;
  QImage::Format target = surface.Format();
  // With both sides in the surface's format, rows can be copied as plain bytes.
  QImage converted = picture.convertToFormat(target);
  int height = surface.Height();
  int copied = 0;
  // The shorter row wins, so a DIB wider than the bitmap does not write past the end of a surface
  // row.
  size_t rowBytes = std::min<size_t>(converted.bytesPerLine(), surface.Memory().bytesPerLine());
  for (UINT i = 0; i < lines; ++i) {
    int fromBottom = static_cast<int>(start + i);
    int pictureRow = picture.height() - 1 - fromBottom;
    if (fromBottom >= height || pictureRow < 0) break;
    // Row takes logical rows from the top and finds the matching memory row, so bottom-up DIB
    // sections need no special case here.
    std::memcpy(surface.Row(height - 1 - fromBottom), converted.constScanLine(pictureRow), rowBytes);
    ++copied;
  }
  return copied;
}

LONG GetBitmapBits(HBITMAP handle, LONG size, void* bits) {
  auto bitmap = GdiObjects::FindAs<BitmapObject>(handle, OBJ_BITMAP);
  if (!bitmap || !bits || size <= 0) return 0;
  QImage picture = bitmap->surface->Picture().convertToFormat(QImage::Format_RGB32);
  LONG rowBytes = picture.width() * 4;
  LONG copied = 0;
  for (int y = 0; y < picture.height() && copied < size; ++y) {
    // The last piece may be part of a row: with 8-byte rows and size 10, the second pass copies 2
    // bytes.
    LONG n = std::min(rowBytes, size - copied);
    std::memcpy(static_cast<BYTE*>(bits) + copied, picture.constScanLine(y), n);
    copied += n;
  }
  return copied;
}

BOOL GdiFlush() {
  return TRUE;  // drawing is never batched
}
}

namespace {
GdiWindowDcHooks windowDcHooks{nullptr, nullptr};
}

// The new bitmap holds a share of the surface, so drawing through it changes the owner's pixels,
// and deleting the handle gives up only this share.
HBITMAP GdiCreateBitmapOnSurface(std::shared_ptr<ImageSurface> surface) {
  if (!surface) return nullptr;
  auto bitmap = std::make_shared<BitmapObject>();
  bitmap->bitsPerPixel = surface->Memory().depth();
  bitmap->surface = std::move(surface);
  return AddBitmap(std::move(bitmap));
}

void GdiMakeStock(HGDIOBJ object) {
  if (auto o = GdiObjects::Find(object)) o->stock = true;
}

void GdiSetWindowDcHooks(const GdiWindowDcHooks& hooks) { windowDcHooks = hooks; }
// Null until a getDc hook has been registered, so callers must check the result before using it.
const GdiWindowDcHooks* GdiWindowDc() { return windowDcHooks.getDc ? &windowDcHooks : nullptr; }
