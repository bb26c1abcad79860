/*
 * Implements the flat image functions on top of Qt, with the pixels of a bitmap held in a shared
 * ImageSurface. Files, streams, resources and DIBs that cannot be used in place are gathered into
 * a byte array for DecodeImage, while raw buffers and DIBs of a matching layout are wrapped where
 * they lie. GdipBitmapLockBits records flags, rectangle and format in the bitmap, and
 * GdipBitmapUnlockBits relies on that record to write a separate buffer back; pixel access and
 * rotation are refused in between. Results travel through output pointers and errors through the
 * returned Status.
 */
#include <Gdi/GdiBridge.h>
#include <Win32/FileApi.h>
#include <Win32/Resources.h>
#include <Win32/WinError.h>

#include <QTransform>

#include <cstring>
#include <string>

#include "GpObjects.h"

namespace Gdiplus {
namespace {

// Appends the file to bytes in pieces of up to 65536 bytes. After a failed read bytes can hold the
// first part of the file, so the content counts only when the status is Ok.
Status ReadWholeFile(const WCHAR* filename, QByteArray* bytes) {
  // Sharing for read and write lets the open succeed while another handle has the file open for
  // writing.
  HANDLE file = CreateFileW(filename, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    // The error code is fetched before any other system call can replace it.
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? FileNotFound
           : error == ERROR_ACCESS_DENIED                                 ? AccessDenied
                                                                          : Win32Error;
  }
  Status status = Ok;
  char chunk[65536];
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(file, chunk, sizeof(chunk), &read, nullptr)) {
      status = Win32Error;
      // Leaves the loop instead of returning, so that the handle is closed on this path too.
      break;
    }
    // A successful read of zero bytes marks the end of the file.
    if (read == 0) break;
    bytes->append(chunk, static_cast<int>(read));
  }
  CloseHandle(file);
  return status;
}

// Streams end their data with S_FALSE, no bytes or, memory streams, a failed read: a failure after
// data is the end of it (the decoder judges what was read), only a failing first read an error.
Status ReadWholeStream(IStream* stream, QByteArray* bytes) {
  char chunk[65536];
  for (;;) {
    ULONG read = 0;
    HRESULT hr = stream->Read(chunk, sizeof(chunk), &read);
    if (FAILED(hr)) return bytes->isEmpty() ? Win32Error : Ok;
    // A stream that reports more bytes than it was offered room for would make the append read
    // past chunk.
    if (read > sizeof(chunk)) return Win32Error;
    // Appending comes before the end test, so bytes delivered together with S_FALSE are kept.
    bytes->append(chunk, static_cast<int>(read));
    if (read == 0 || hr == S_FALSE) break;
  }
  return Ok;
}

// Common path of the file functions for images and bitmaps. Once the arguments are accepted the
// output is cleared, so a library that is not started or an unreadable file leaves a null pointer.
Status LoadFile(const WCHAR* filename, GpBitmap** bitmap) {
  if (!filename || !bitmap) return InvalidParameter;
  *bitmap = nullptr;
  if (!GdiplusStarted()) return GdiplusNotInitialized;
  QByteArray bytes;
  Status status = ReadWholeFile(filename, &bytes);
  return status == Ok ? DecodeImage(bytes, bitmap) : status;
}

// Stream counterpart of LoadFile, with the same order: arguments, cleared output, started check,
// read, decode. Reading begins at the stream's current position, as nothing seeks first.
Status LoadStream(IStream* stream, GpBitmap** bitmap) {
  if (!stream || !bitmap) return InvalidParameter;
  *bitmap = nullptr;
  if (!GdiplusStarted()) return GdiplusNotInitialized;
  QByteArray bytes;
  Status status = ReadWholeStream(stream, &bytes);
  return status == Ok ? DecodeImage(bytes, bitmap) : status;
}

// A DIB as a complete BMP file, for headers whose layout is not drawn on in place (palettes).
QByteArray BmpFile(const BITMAPINFO* info, const void* bits) {
  const BITMAPINFOHEADER& h = info->bmiHeader;
  // A zero biClrUsed means a full table for depths up to 8 bits: 8 bits give 256 entries, or 1024
  // bytes, and 24 bits give none.
  DWORD colors = h.biClrUsed ? h.biClrUsed : (h.biBitCount <= 8 ? (1u << h.biBitCount) : 0);
  // With BI_BITFIELDS three DWORD colour masks follow the header in place of a table, which makes
  // 12 bytes.
  if (h.biCompression == BI_BITFIELDS) colors = 3;
  DWORD headerBytes = h.biSize + colors * 4;
  // Rows are padded to a multiple of 4 bytes: 10 pixels of 8 bits are 80 bits, (80 + 31) / 32 is
  // 3, so a row takes 12 bytes.
  DWORD rowBytes = ((h.biWidth * h.biBitCount + 31) / 32) * 4;
  // biSizeImage may be 0 for uncompressed data, and then the size follows from the rows. A
  // negative height marks rows stored from the top, so only its magnitude counts. The caller's
  // bits must be readable for this many bytes.
  DWORD imageBytes = h.biSizeImage ? h.biSizeImage : rowBytes * static_cast<DWORD>(h.biHeight < 0 ? -h.biHeight : h.biHeight);
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof(BITMAPFILEHEADER) + headerBytes;
  file.bfSize = file.bfOffBits + imageBytes;
  // File header, info header with its table, and pixels are copied one after another, so the
  // result no longer depends on the caller's memory.
  QByteArray out(reinterpret_cast<const char*>(&file), sizeof(file));
  out.append(reinterpret_cast<const char*>(info), static_cast<int>(headerBytes));
  out.append(static_cast<const char*>(bits), static_cast<int>(imageBytes));
  return out;
}

// Tells whether the DIB's pixels can be used in place and by which Qt format. The format is
// written only when the answer is true; on false the caller has to decode a BMP copy instead.
bool DirectLayout(const BITMAPINFO* info, QImage::Format* format) {
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biCompression == BI_RGB) {
    switch (h.biBitCount) {
      case 32: *format = QImage::Format_RGB32; return true;
      // DIB pixels of 24 bits store blue first, hence BGR888 and not RGB888.
      case 24: *format = QImage::Format_BGR888; return true;
      case 16: *format = QImage::Format_RGB555; return true;
      default: return false;
    }
  }
  if (h.biCompression == BI_BITFIELDS && h.biBitCount == 16) {
    // The masks begin right after the biSize bytes of the header. Only the 5-6-5 split matches
    // Format_RGB16; any other set of masks falls through to the decoder.
    const DWORD* masks = reinterpret_cast<const DWORD*>(reinterpret_cast<const BYTE*>(info) + h.biSize);
    if (masks[0] == 0xF800 && masks[1] == 0x07E0 && masks[2] == 0x001F) {
      *format = QImage::Format_RGB16;
      return true;
    }
  }
  return false;
}

// Copies rows between a surface rectangle and a buffer of another layout.
void CopyOut(const ImageSurface& surface, const Rect& r, QImage::Format format, uchar* out, int stride) {
  // The conversion yields a separate top-down picture of just the rectangle, so its row y belongs
  // to buffer row y. A negative stride works as well: with -16, row 2 lands 32 bytes before out.
  QImage part = surface.Picture(QRect(r.X, r.Y, r.Width, r.Height)).convertToFormat(format);
  // Qt pads its rows, and the buffer's rows may be shorter or longer. Three 24-bit pixels fill a
  // 12-byte Qt row, but with a stride of 9 only 9 bytes are copied, so no row runs into the next.
  int bytes = std::min<int>(part.bytesPerLine(), std::abs(stride));
  for (int y = 0; y < part.height(); ++y) std::memcpy(out + static_cast<ptrdiff_t>(y) * stride, part.constScanLine(y), bytes);
}

// Converts the buffer to the surface's own format and writes the rows into the existing memory, so
// the surface keeps its format and its address. The stride has to be positive here;
// GdipBitmapUnlockBits reorders buffers with a negative one beforehand.
void CopyIn(ImageSurface& surface, const Rect& r, QImage::Format format, const uchar* in, int stride) {
  QImage part(in, r.Width, r.Height, stride, format);
  QImage converted = part.convertToFormat(surface.Format());
  int bpp = converted.depth() / 8;
  // Copies exactly the rectangle's width and leaves out Qt's row padding, which would overwrite
  // pixels to the right. Row finds the address of each line, so bottom-up surfaces need no special
  // case.
  for (int y = 0; y < r.Height; ++y)
    std::memcpy(surface.Row(r.Y + y) + r.X * bpp, converted.constScanLine(y), static_cast<size_t>(r.Width) * bpp);
}

}  // namespace

namespace DllExports {
extern "C" {
Status WINAPI GdipLoadImageFromFile(const WCHAR* filename, GpImage** image) {
  if (!image) return InvalidParameter;
  // A local pointer is needed because a GpBitmap** does not convert to a GpImage**. It starts as
  // null, so the caller's pointer is set even when LoadFile rejects the name.
  GpBitmap* bitmap = nullptr;
  Status status = LoadFile(filename, &bitmap);
  *image = bitmap;
  return status;
}
Status WINAPI GdipLoadImageFromFileICM(const WCHAR* filename, GpImage** image) {
  // The ICM variants load exactly as the plain ones do; no colour profile is applied at this
  // level.
  return GdipLoadImageFromFile(filename, image);
}
Status WINAPI GdipLoadImageFromStream(IStream* stream, GpImage** image) {
  if (!image) return InvalidParameter;
  GpBitmap* bitmap = nullptr;
  Status status = LoadStream(stream, &bitmap);
  *image = bitmap;
  return status;
}
Status WINAPI GdipLoadImageFromStreamICM(IStream* stream, GpImage** image) {
  return GdipLoadImageFromStream(stream, image);
}
Status WINAPI GdipCreateBitmapFromFile(const WCHAR* filename, GpBitmap** bitmap) { return LoadFile(filename, bitmap); }
Status WINAPI GdipCreateBitmapFromFileICM(const WCHAR* filename, GpBitmap** bitmap) {
  return LoadFile(filename, bitmap);
}
Status WINAPI GdipCreateBitmapFromStream(IStream* stream, GpBitmap** bitmap) { return LoadStream(stream, bitmap); }
Status WINAPI GdipCreateBitmapFromStreamICM(IStream* stream, GpBitmap** bitmap) { return LoadStream(stream, bitmap); }

// Either wraps the caller's scan0 or, when it is null, allocates pixels. The wrapped memory stays
// the caller's and must outlive its use by the bitmap.
Status WINAPI GdipCreateBitmapFromScan0(INT width, INT height, INT stride, PixelFormat format, BYTE* scan0,
                                        GpBitmap** bitmap) {
  if (!bitmap) return InvalidParameter;
  *bitmap = nullptr;
  if (!GdiplusStarted()) return GdiplusNotInitialized;
  QImage::Format qt = QtFormat(format);
  if (width <= 0 || height <= 0 || qt == QImage::Format_Invalid) return InvalidParameter;
  auto* result = new GpBitmap;
  result->format = format;
  if (scan0) {
    int minStride = width * static_cast<int>(GetPixelFormatSize(format) / 8);
    // The sign of the stride gives only the row order, so the magnitude is compared. Ten 24-bit
    // pixels need 30 bytes, and as the stride must divide by 4 the smallest one accepted is 32.
    if (std::abs(stride) < minStride || stride % 4 != 0) {
      delete result;
      return InvalidParameter;
    }
    if (stride > 0) {
      result->surface = std::make_shared<ImageSurface>(scan0, width, height, stride, qt, false);
    } else {
      // Negative stride: scan0 is the top row and rows go down in memory.
      BYTE* lowest = scan0 + static_cast<ptrdiff_t>(height - 1) * stride;
      // With height 3 and stride -40 the last row starts 80 bytes before scan0. The surface
      // receives that lowest address, the positive stride 40 and true for bottom-up order.
      result->surface = std::make_shared<ImageSurface>(lowest, width, height, -stride, qt, true);
    }
  } else {
    QImage image(width, height, qt);
    // QImage signals a failed allocation by being null, not by an exception.
    if (image.isNull()) {
      delete result;
      return OutOfMemory;
    }
    // A new QImage has undefined content. Zero means transparent in formats with alpha and black
    // in RGB formats without it.
    image.fill(0);
    result->surface = std::make_shared<ImageSurface>(std::move(image));
  }
  *bitmap = result;
  return Ok;
}

// Depending on the header the bitmap either works directly on bits, which must then stay valid, or
// gets decoded pixels of its own.
Status WINAPI GdipCreateBitmapFromGdiDib(const BITMAPINFO* info, VOID* bits, GpBitmap** bitmap) {
  if (!info || !bits || !bitmap) return InvalidParameter;
  *bitmap = nullptr;
  if (!GdiplusStarted()) return GdiplusNotInitialized;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biWidth <= 0 || h.biHeight == 0) return InvalidParameter;
  QImage::Format format;
  if (DirectLayout(info, &format)) {
    int stride = ((h.biWidth * h.biBitCount + 31) / 32) * 4;
    int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    auto* result = new GpBitmap;
    result->format = GpFormat(format);
    // A positive biHeight means that the first row in memory is the bottom one, so the last
    // argument is true for it and false for a top-down DIB.
    result->surface = std::make_shared<ImageSurface>(bits, h.biWidth, height, stride, format, h.biHeight > 0);
    *bitmap = result;
    return Ok;
  }
  // Palette, compressed and unusual mask layouts go through a BMP copy in memory, so drawing on
  // the result does not reach bits.
  return DecodeImage(BmpFile(info, bits), bitmap);
}

// The palette argument is ignored; the colours come from the surface behind the handle.
Status WINAPI GdipCreateBitmapFromHBITMAP(HBITMAP hbm, HPALETTE, GpBitmap** bitmap) {
  if (!bitmap) return InvalidParameter;
  *bitmap = nullptr;
  if (!GdiplusStarted()) return GdiplusNotInitialized;
  auto surface = GdiBitmapSurface(hbm);
  if (!surface) return InvalidParameter;
  // The deep copy separates the new bitmap from the GDI one, so later drawing on either does not
  // show in the other.
  QImage picture = surface->Picture().copy();
  // An ARGB32 picture becomes RGB32 as well, so the fourth byte of a GDI pixel does not end up as
  // transparency.
  if (picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_ARGB32)
    picture = picture.convertToFormat(QImage::Format_RGB32);
  *bitmap = NewBitmap(std::move(picture), ImageFormatMemoryBMP);
  return *bitmap ? Ok : OutOfMemory;
}

// Flattens the bitmap onto an opaque background and makes a GDI bitmap from the result. The handle
// belongs to the caller.
Status WINAPI GdipCreateHBITMAPFromBitmap(GpBitmap* bitmap, HBITMAP* hbm, ARGB background) {
  if (!bitmap || !hbm) return InvalidParameter;
  QImage picture(bitmap->surface->Width(), bitmap->surface->Height(), QImage::Format_RGB32);
  if (picture.isNull()) return OutOfMemory;
  // The background's alpha is forced to full: 0x00FF0000 is painted as 0xFFFF0000. Transparent
  // pixels therefore show this colour.
  picture.fill(QColor::fromRgba(background | 0xFF000000u));
  QPainter painter(&picture);
  painter.drawImage(0, 0, bitmap->surface->Picture());
  // Painting has to be finished before the picture is handed on.
  painter.end();
  *hbm = GdiCreateBitmapFromImage(picture);
  return *hbm ? Ok : OutOfMemory;
}

// A bitmap resource is a DIB without a file header. The function checks its size, puts a file
// header in front and lets DecodeImage treat it as a BMP file.
Status WINAPI GdipCreateBitmapFromResource(HINSTANCE instance, const WCHAR* name, GpBitmap** bitmap) {
  if (!name || !bitmap) return InvalidParameter;
  *bitmap = nullptr;
  if (!GdiplusStarted()) return GdiplusNotInitialized;
  HMODULE module = reinterpret_cast<HMODULE>(instance);
  HRSRC found = FindResourceW(module, name, RT_BITMAP);
  if (!found) return InvalidParameter;
  const void* data = LockResource(LoadResource(module, found));
  DWORD size = SizeofResource(module, found);
  // The header fields below may be read only once the resource is known to hold a whole
  // BITMAPINFOHEADER.
  if (!data || size < sizeof(BITMAPINFOHEADER)) return InvalidParameter;
  const auto* info = static_cast<const BITMAPINFO*>(data);
  const BITMAPINFOHEADER& h = info->bmiHeader;
  DWORD colors = h.biClrUsed ? h.biClrUsed : (h.biBitCount <= 8 ? (1u << h.biBitCount) : 0);
  if (h.biCompression == BI_BITFIELDS) colors = 3;
  // Distance from the start of the resource to the pixels. A 40-byte header with 8 bits per pixel
  // and biClrUsed 0 gives 40 + 256 * 4 = 1064.
  size_t offset = h.biSize + colors * 4;
  if (offset > size) return InvalidParameter;
  BITMAPFILEHEADER fileHeader{};
  fileHeader.bfType = 0x4D42;
  // Offsets in the file header count from the start of the file, so the size of that header is
  // added to the distance within the resource.
  fileHeader.bfOffBits = static_cast<DWORD>(sizeof(BITMAPFILEHEADER) + offset);
  fileHeader.bfSize = static_cast<DWORD>(sizeof(BITMAPFILEHEADER) + size);
  QByteArray file(reinterpret_cast<const char*>(&fileHeader), sizeof(fileHeader));
  file.append(static_cast<const char*>(data), static_cast<int>(size));
  return DecodeImage(file, bitmap);
}

// The target is only tested for null; the result is 32-bit premultiplied ARGB with cleared pixels
// whatever the target looks like.
Status WINAPI GdipCreateBitmapFromGraphics(INT width, INT height, GpGraphics* target, GpBitmap** bitmap) {
  if (!target) return InvalidParameter;
  return GdipCreateBitmapFromScan0(width, height, 0, PixelFormat32bppPARGB, nullptr, bitmap);
}

Status WINAPI GdipCloneImage(GpImage* image, GpImage** clone) {
  if (!image || !clone) return InvalidParameter;
  // A deep copy, so the clone has its own pixels even when the source wraps a caller's buffer. The
  // output pointer is written only on success.
  QImage copy = image->surface->Picture().copy();
  GpBitmap* result = NewBitmap(std::move(copy), image->rawFormat);
  if (!result) return OutOfMemory;
  // The resolution is kept beside the pixels and has to be carried over separately.
  result->dpiX = image->dpiX;
  result->dpiY = image->dpiY;
  *clone = result;
  return Ok;
}

Status WINAPI GdipCloneBitmapAreaI(INT x, INT y, INT width, INT height, PixelFormat format, GpBitmap* source,
                                   GpBitmap** clone) {
  if (!source || !clone) return InvalidParameter;
  *clone = nullptr;
  QRect area(x, y, width, height);
  // The area must lie fully inside the source and is not clipped: on a bitmap 100 wide, x 60 with
  // width 50 is refused.
  if (width <= 0 || height <= 0 || !QRect(0, 0, source->surface->Width(), source->surface->Height()).contains(area))
    return InvalidParameter;
  // PixelFormatDontCare keeps the format of the source surface, which saves a conversion.
  QImage::Format qt = format == PixelFormatDontCare ? source->surface->Format() : QtFormat(format);
  if (qt == QImage::Format_Invalid) return InvalidParameter;
  GpBitmap* result = NewBitmap(source->surface->Picture(area).convertToFormat(qt), source->rawFormat);
  if (!result) return OutOfMemory;
  *clone = result;
  return Ok;
}

// Deletes the object and with it one reference to the surface; the surface itself lives on while
// another shared_ptr holds it.
Status WINAPI GdipDisposeImage(GpImage* image) {
  if (!image) return InvalidParameter;
  delete image;
  return Ok;
}

Status WINAPI GdipGetImageWidth(GpImage* image, UINT* width) {
  if (!image || !width) return InvalidParameter;
  *width = static_cast<UINT>(image->surface->Width());
  return Ok;
}
Status WINAPI GdipGetImageHeight(GpImage* image, UINT* height) {
  if (!image || !height) return InvalidParameter;
  *height = static_cast<UINT>(image->surface->Height());
  return Ok;
}
Status WINAPI GdipGetImagePixelFormat(GpImage* image, PixelFormat* format) {
  if (!image || !format) return InvalidParameter;
  *format = image->format;
  return Ok;
}
Status WINAPI GdipGetImageRawFormat(GpImage* image, GUID* format) {
  if (!image || !format) return InvalidParameter;
  *format = image->rawFormat;
  return Ok;
}
Status WINAPI GdipGetImageType(GpImage* image, ImageType* type) {
  if (!image || !type) return InvalidParameter;
  *type = ImageTypeBitmap;
  return Ok;
}
Status WINAPI GdipGetImageHorizontalResolution(GpImage* image, REAL* resolution) {
  if (!image || !resolution) return InvalidParameter;
  *resolution = image->dpiX;
  return Ok;
}
Status WINAPI GdipGetImageVerticalResolution(GpImage* image, REAL* resolution) {
  if (!image || !resolution) return InvalidParameter;
  *resolution = image->dpiY;
  return Ok;
}
// Changes only the stored resolution, not the pixels. Zero and negative values are refused and
// leave the old pair in place.
Status WINAPI GdipBitmapSetResolution(GpBitmap* bitmap, REAL xdpi, REAL ydpi) {
  if (!bitmap || xdpi <= 0 || ydpi <= 0) return InvalidParameter;
  bitmap->dpiX = xdpi;
  bitmap->dpiY = ydpi;
  return Ok;
}

Status WINAPI GdipImageRotateFlip(GpImage* image, RotateFlipType type) {
  if (!image || type < RotateNoneFlipNone || type > Rotate270FlipX) return InvalidParameter;
  // A successful rotation replaces the surface, which would leave a locked buffer or a Graphics
  // tied to the old one.
  if (image->locked || image->graphics > 0) return ObjectBusy;
  if (type == RotateNoneFlipNone) return Ok;
  // Rotations turn clockwise; X flips mirror left to right, applied after the rotation.
  int turns = type & 3;
  // The low two bits count quarter turns and the next bit is the mirror: type 5 is one turn plus a
  // mirror. Vertical flips need no bit of their own, since type 6, a half turn plus a mirror, is
  // the same as a flip from top to bottom.
  bool flipX = (type & 4) != 0;
  QImage picture = image->surface->Picture();
  // One or three turns exchange width and height, so sizes read before the call no longer apply.
  if (turns) picture = picture.transformed(QTransform().rotate(90.0 * turns));
  if (flipX) picture = picture.mirrored(true, false);
  else if (!turns) picture = picture.copy();
  if (picture.isNull()) return OutOfMemory;
  // The caller's memory (a wrapped buffer) is left as it was; the bitmap takes its own pixels.
  image->surface = std::make_shared<ImageSurface>(std::move(picture));
  return Ok;
}

// Gives access to a rectangle in one of three ways: through the caller's own buffer, directly in
// the surface when the formats match, or through a temporary buffer in the requested format.
// lockDirect tells the unlock whether there is anything to copy back.
Status WINAPI GdipBitmapLockBits(GpBitmap* bitmap, const Rect* rect, UINT flags, PixelFormat format,
                                 BitmapData* data) {
  if (!bitmap || !data) return InvalidParameter;
  // The bitmap stores a single lock record, so a second lock is refused even for another
  // rectangle.
  if (bitmap->locked) return WrongState;
  ImageSurface& surface = *bitmap->surface;
  // A null rectangle stands for the whole bitmap.
  Rect r = rect ? *rect : Rect(0, 0, surface.Width(), surface.Height());
  if (r.Width <= 0 || r.Height <= 0 || r.X < 0 || r.Y < 0 || r.X + r.Width > surface.Width() ||
      r.Y + r.Height > surface.Height())
    return InvalidParameter;
  if (!(flags & (ImageLockModeRead | ImageLockModeWrite))) return InvalidParameter;
  QImage::Format qt = QtFormat(format);
  if (qt == QImage::Format_Invalid) return InvalidParameter;
  int bpp = static_cast<int>(GetPixelFormatSize(format) / 8);
  bitmap->lockFlags = flags;
  bitmap->lockRect = r;
  bitmap->lockFormat = format;
  if (flags & ImageLockModeUserInputBuf) {
    // The caller supplies Scan0 and Stride in this mode, and each row must have room for the full
    // width of the rectangle.
    if (!data->Scan0 || std::abs(data->Stride) < r.Width * bpp) return InvalidParameter;
    bitmap->lockDirect = false;
    // Without the read flag the caller's buffer keeps its content.
    if (flags & ImageLockModeRead) CopyOut(surface, r, qt, static_cast<uchar*>(data->Scan0), data->Stride);
  } else if (qt == surface.Format()) {
    bitmap->lockDirect = true;
    // Points at the rectangle's first pixel inside the surface, so writes take effect at once and
    // the unlock copies nothing.
    data->Scan0 = surface.Row(r.Y) + r.X * bpp;
    // In bottom-up memory the next picture row has a lower address. The negative stride makes
    // Scan0 + y * Stride right for both orders.
    data->Stride = surface.BottomUp() ? -static_cast<INT>(surface.Memory().bytesPerLine())
                                      : static_cast<INT>(surface.Memory().bytesPerLine());
  } else {
    bitmap->lockDirect = false;
    // Rounds the row up to a multiple of 4: five 24-bit pixels take 15 bytes, and (15 + 3) & ~3 is
    // 16.
    int stride = ((r.Width * bpp) + 3) & ~3;
    // The buffer starts as zeros. A write-only lock does not fill it from the surface, so pixels
    // the caller leaves alone are written back as zero.
    bitmap->lockBuffer.assign(static_cast<size_t>(stride) * r.Height, 0);
    data->Scan0 = bitmap->lockBuffer.data();
    data->Stride = stride;
    if (flags & ImageLockModeRead) CopyOut(surface, r, qt, bitmap->lockBuffer.data(), stride);
  }
  data->Width = static_cast<UINT>(r.Width);
  data->Height = static_cast<UINT>(r.Height);
  data->PixelFormat = format;
  data->Reserved = 0;
  // Set last, so the early returns above leave the bitmap unlocked. The recorded flags, rectangle
  // and format count only while this is true.
  bitmap->locked = true;
  return Ok;
}

// Ends the lock and, for a separate buffer locked for writing, copies it into the surface.
// Rectangle and format come from the bitmap's record, but Scan0 and Stride come from data, so the
// caller must pass the structure with the values of the lock.
Status WINAPI GdipBitmapUnlockBits(GpBitmap* bitmap, BitmapData* data) {
  if (!bitmap || !data) return InvalidParameter;
  if (!bitmap->locked) return WrongState;
  // Direct locks have already changed the surface, and buffers locked only for reading are dropped
  // without a copy.
  if (!bitmap->lockDirect && (bitmap->lockFlags & ImageLockModeWrite)) {
    const Rect& r = bitmap->lockRect;
    if (data->Stride < 0) {
      // Walk rows from the top with a negative stride: copy into a top-down buffer first.
      int bytes = -data->Stride;
      // CopyIn takes only positive strides. With a stride of -16, row 1 is read 16 bytes before
      // Scan0 and stored at offset 16 here.
      std::vector<uchar> rows(static_cast<size_t>(bytes) * r.Height);
      for (int y = 0; y < r.Height; ++y)
        std::memcpy(rows.data() + static_cast<size_t>(y) * bytes,
                    static_cast<const uchar*>(data->Scan0) + static_cast<ptrdiff_t>(y) * data->Stride, bytes);
      CopyIn(*bitmap->surface, r, QtFormat(bitmap->lockFormat), rows.data(), bytes);
    } else {
      CopyIn(*bitmap->surface, r, QtFormat(bitmap->lockFormat), static_cast<const uchar*>(data->Scan0),
             data->Stride);
    }
  }
  // A Scan0 that pointed into this buffer is invalid from here on, so the copy above has to come
  // first.
  bitmap->lockBuffer.clear();
  bitmap->lockBuffer.shrink_to_fit();
  bitmap->locked = false;
  return Ok;
}

Status WINAPI GdipBitmapGetPixel(GpBitmap* bitmap, INT x, INT y, ARGB* color) {
  if (!bitmap || !color) return InvalidParameter;
  ImageSurface& s = *bitmap->surface;
  if (x < 0 || y < 0 || x >= s.Width() || y >= s.Height()) return InvalidParameter;
  if (bitmap->locked) return WrongState;
  // Wraps the single row as an image without copying it, so Qt reads the surface's pixel format
  // and Row takes care of the row order.
  QImage row(s.Row(y), s.Width(), 1, s.Memory().bytesPerLine(), s.Format());
  *color = row.pixel(x, 0);
  // Formats without an alpha channel report their pixels as opaque.
  if (!s.Memory().hasAlphaChannel()) *color |= 0xFF000000u;
  return Ok;
}

Status WINAPI GdipBitmapSetPixel(GpBitmap* bitmap, INT x, INT y, ARGB color) {
  if (!bitmap) return InvalidParameter;
  ImageSurface& s = *bitmap->surface;
  if (x < 0 || y < 0 || x >= s.Width() || y >= s.Height()) return InvalidParameter;
  if (bitmap->locked) return WrongState;
  // The wrapper refers to the surface's writable memory, so setPixel changes the bitmap itself and
  // not a copy.
  QImage row(s.Row(y), s.Width(), 1, s.Memory().bytesPerLine(), s.Format());
  row.setPixel(x, 0, color);
  return Ok;
}

// Encodes in memory first, so an encoder error never touches the disk. The target is replaced only
// after the complete data has been written to the temporary file.
Status WINAPI GdipSaveImageToFile(GpImage* image, const WCHAR* filename, const CLSID* encoder,
                                  const EncoderParameters* parameters) {
  if (!image || !filename || !encoder) return InvalidParameter;
  QByteArray bytes;
  Status status = EncodeImage(image, encoder, parameters, &bytes);
  if (status != Ok) return status;
  // Written beside the target under a temporary name, then moved over it.
  std::wstring temp = std::wstring(filename) + L".saving";
  // CREATE_ALWAYS overwrites a temporary file left from an earlier save, and a sharing mode of 0
  // keeps others out while it is being written.
  HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_ACCESS_DENIED ? AccessDenied : Win32Error;
  DWORD written = 0;
  // A short write counts as failure, and the flush forces the data out before the move makes it
  // the target.
  BOOL ok = WriteFile(file, bytes.constData(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
            written == static_cast<DWORD>(bytes.size()) && FlushFileBuffers(file);
  // Closed before the move or the delete, because the handle was opened without sharing and would
  // block both.
  CloseHandle(file);
  if (!ok || !MoveFileExW(temp.c_str(), filename, MOVEFILE_REPLACE_EXISTING)) {
    // After a failed write or move the temporary file is removed, and the target was not written
    // to directly.
    DeleteFileW(temp.c_str());
    return Win32Error;
  }
  return Ok;
}

Status WINAPI GdipSaveImageToStream(GpImage* image, IStream* stream, const CLSID* encoder,
                                    const EncoderParameters* parameters) {
  if (!image || !stream || !encoder) return InvalidParameter;
  QByteArray bytes;
  Status status = EncodeImage(image, encoder, parameters, &bytes);
  // An encoding error returns before the stream has received anything.
  if (status != Ok) return status;
  ULONG written = 0;
  HRESULT hr = stream->Write(bytes.constData(), static_cast<ULONG>(bytes.size()), &written);
  // A stream may accept fewer bytes than offered and still report success, so the count is
  // compared too. What was written before a failure stays in the stream.
  return SUCCEEDED(hr) && written == static_cast<ULONG>(bytes.size()) ? Ok : Win32Error;
}
}
}  // namespace DllExports
}  // namespace Gdiplus
