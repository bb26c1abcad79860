// The GDI+ flat API: the functions behind the classes, callable directly as Gdiplus::DllExports::Gdip*.
#pragma once

#include <Com/Stream.h>
#include <Gdi/WinGdi.h>
#include <GdiPlus/GdiPlusImaging.h>
#include <GdiPlus/GdiPlusTypes.h>

namespace Gdiplus {

// Declares the library's startup and shutdown and the flat calls that load, create, lock, save and
// draw images. GdiplusStartup has to succeed before the other calls are used, and its token goes
// to GdiplusShutdown after the last object is gone. Loaders and creators hand out opaque images or
// bitmaps, a GpGraphics made for an image draws on it, and the dispose and delete calls end them.
// Errors come back as a Status, with results in pointer parameters. The using directive at the end
// also makes the DllExports names reachable directly in Gdiplus, including those that another
// header adds to that namespace.
class GpImage;
class GpBitmap;
class GpGraphics;
class GpImageAttributes;
// Asked during a long image draw whether to stop: TRUE ends the drawing, FALSE lets it go on. The
// argument is the callbackData given to the draw call.
typedef BOOL(CALLBACK* DrawImageAbort)(VOID* data);

extern "C" {
// Version 1 to 3; with SuppressBackgroundThread the output must be given.
Status WINAPI GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output);
// Delete every image, graphics, brush and other object first, since their delete calls still need
// the running library.
VOID WINAPI GdiplusShutdown(ULONG_PTR token);
}

namespace DllExports {
extern "C" {
// Images and bitmaps.
Status WINAPI GdipLoadImageFromFile(const WCHAR* filename, GpImage** image);
// The ICM loaders take the colour profile embedded in the picture into account.
Status WINAPI GdipLoadImageFromFileICM(const WCHAR* filename, GpImage** image);
Status WINAPI GdipLoadImageFromStream(IStream* stream, GpImage** image);
Status WINAPI GdipLoadImageFromStreamICM(IStream* stream, GpImage** image);
Status WINAPI GdipCreateBitmapFromFile(const WCHAR* filename, GpBitmap** bitmap);
Status WINAPI GdipCreateBitmapFromFileICM(const WCHAR* filename, GpBitmap** bitmap);
Status WINAPI GdipCreateBitmapFromStream(IStream* stream, GpBitmap** bitmap);
Status WINAPI GdipCreateBitmapFromStreamICM(IStream* stream, GpBitmap** bitmap);
// A null scan0 allocates the pixels; otherwise the bitmap draws on the caller's memory.
Status WINAPI GdipCreateBitmapFromScan0(INT width, INT height, INT stride, PixelFormat format, BYTE* scan0,
                                        GpBitmap** bitmap);
// The bitmap draws on the caller's DIB memory (rows bottom-up for a positive height).
Status WINAPI GdipCreateBitmapFromGdiDib(const BITMAPINFO* info, VOID* bits, GpBitmap** bitmap);
Status WINAPI GdipCreateBitmapFromHBITMAP(HBITMAP hbm, HPALETTE palette, GpBitmap** bitmap);
// Makes a GDI bitmap that the caller frees with DeleteObject. The background colour shows through
// where the source is transparent.
Status WINAPI GdipCreateHBITMAPFromBitmap(GpBitmap* bitmap, HBITMAP* hbm, ARGB background);
// A BITMAP resource of the module, or an image in an RCDATA resource of that name.
Status WINAPI GdipCreateBitmapFromResource(HINSTANCE instance, const WCHAR* name, GpBitmap** bitmap);
Status WINAPI GdipCreateBitmapFromGraphics(INT width, INT height, GpGraphics* target, GpBitmap** bitmap);
Status WINAPI GdipCloneImage(GpImage* image, GpImage** clone);
// Takes a width and a height, not a right and bottom edge: x 10 with width 20 copies columns 10 to
// 29. The area has to lie inside the source.
Status WINAPI GdipCloneBitmapAreaI(INT x, INT y, INT width, INT height, PixelFormat format, GpBitmap* source,
                                   GpBitmap** clone);
// Ends bitmaps as well as images; a GpBitmap pointer has to be cast, because the two types are
// unrelated as declared here.
Status WINAPI GdipDisposeImage(GpImage* image);
Status WINAPI GdipGetImageWidth(GpImage* image, UINT* width);
Status WINAPI GdipGetImageHeight(GpImage* image, UINT* height);
Status WINAPI GdipGetImagePixelFormat(GpImage* image, PixelFormat* format);
// Yields one of the ImageFormat GUIDs, which name a file format; it is not the encoder CLSID that
// the save calls expect.
Status WINAPI GdipGetImageRawFormat(GpImage* image, GUID* format);
Status WINAPI GdipGetImageType(GpImage* image, ImageType* type);
Status WINAPI GdipGetImageHorizontalResolution(GpImage* image, REAL* resolution);
Status WINAPI GdipGetImageVerticalResolution(GpImage* image, REAL* resolution);
// Changes only the recorded dpi, not the pixels, but thereby the size at which the picture is
// drawn when no width and height are given.
Status WINAPI GdipBitmapSetResolution(GpBitmap* bitmap, REAL xdpi, REAL ydpi);
// Works in place. A turn by 90 or 270 degrees swaps width and height, so read them again
// afterwards.
Status WINAPI GdipImageRotateFlip(GpImage* image, RotateFlipType type);
// The flags are ImageLockMode bits: Read | Write is 1 | 2 = 3. With UserInputBuf the caller must
// set Scan0 and Stride in data beforehand; otherwise the call fills them in.
Status WINAPI GdipBitmapLockBits(GpBitmap* bitmap, const Rect* rect, UINT flags, PixelFormat format,
                                 BitmapData* data);
// Needs the same BitmapData that the lock filled. Changes made in a temporary buffer reach the
// bitmap only here, and Scan0 must not be used afterwards.
Status WINAPI GdipBitmapUnlockBits(GpBitmap* bitmap, BitmapData* data);
// Handles one pixel per call; for whole areas GdipBitmapLockBits avoids that cost.
Status WINAPI GdipBitmapGetPixel(GpBitmap* bitmap, INT x, INT y, ARGB* color);
Status WINAPI GdipBitmapSetPixel(GpBitmap* bitmap, INT x, INT y, ARGB color);

// Codecs and saving.
Status WINAPI GdipGetImageEncodersSize(UINT* count, UINT* size);
// Pass the count and size obtained from GdipGetImageEncodersSize. The size is in bytes and exceeds
// count * sizeof(ImageCodecInfo), because the strings that the entries point to lie in the same
// buffer.
Status WINAPI GdipGetImageEncoders(UINT count, UINT size, ImageCodecInfo* encoders);
Status WINAPI GdipGetImageDecodersSize(UINT* count, UINT* size);
Status WINAPI GdipGetImageDecoders(UINT count, UINT size, ImageCodecInfo* decoders);
// The file is replaced only once the new picture is completely written.
Status WINAPI GdipSaveImageToFile(GpImage* image, const WCHAR* filename, const CLSID* encoder,
                                  const EncoderParameters* parameters);
// The encoder is the Clsid of an ImageCodecInfo, not its FormatID. Null parameters leave the
// encoder at its defaults.
Status WINAPI GdipSaveImageToStream(GpImage* image, IStream* stream, const CLSID* encoder,
                                    const EncoderParameters* parameters);

// Graphics on images.
Status WINAPI GdipGetImageGraphicsContext(GpImage* image, GpGraphics** graphics);
// Delete the graphics before the image it draws on.
Status WINAPI GdipDeleteGraphics(GpGraphics* graphics);
Status WINAPI GdipFlush(GpGraphics* graphics, INT intention);
// Overwrites the pixels instead of blending, so a transparent colour really makes them
// transparent.
Status WINAPI GdipGraphicsClear(GpGraphics* graphics, ARGB color);
Status WINAPI GdipSetInterpolationMode(GpGraphics* graphics, InterpolationMode mode);
Status WINAPI GdipGetInterpolationMode(GpGraphics* graphics, InterpolationMode* mode);
Status WINAPI GdipSetSmoothingMode(GpGraphics* graphics, SmoothingMode mode);
Status WINAPI GdipGetSmoothingMode(GpGraphics* graphics, SmoothingMode* mode);
Status WINAPI GdipSetPixelOffsetMode(GpGraphics* graphics, PixelOffsetMode mode);
Status WINAPI GdipGetPixelOffsetMode(GpGraphics* graphics, PixelOffsetMode* mode);
Status WINAPI GdipSetCompositingMode(GpGraphics* graphics, CompositingMode mode);
Status WINAPI GdipGetCompositingMode(GpGraphics* graphics, CompositingMode* mode);
// Without a width and height the physical size counts: 300 pixels at 300 dpi are one inch, which
// takes 96 pixels on a 96 dpi target. Use GdipDrawImageRect for a size independent of dpi.
Status WINAPI GdipDrawImage(GpGraphics* graphics, GpImage* image, REAL x, REAL y);
Status WINAPI GdipDrawImageI(GpGraphics* graphics, GpImage* image, INT x, INT y);
Status WINAPI GdipDrawImageRect(GpGraphics* graphics, GpImage* image, REAL x, REAL y, REAL width, REAL height);
Status WINAPI GdipDrawImageRectI(GpGraphics* graphics, GpImage* image, INT x, INT y, INT width, INT height);
Status WINAPI GdipDrawImagePointRect(GpGraphics* graphics, GpImage* image, REAL x, REAL y, REAL srcx, REAL srcy,
                                     REAL srcwidth, REAL srcheight, Unit srcUnit);
Status WINAPI GdipDrawImagePointRectI(GpGraphics* graphics, GpImage* image, INT x, INT y, INT srcx, INT srcy,
                                      INT srcwidth, INT srcheight, Unit srcUnit);
// Scales the source part to the destination: 100 source pixels into a width of 50 are halved. The
// source numbers are in srcUnit, the destination ones in world units. The attributes and the
// callback may be null.
Status WINAPI GdipDrawImageRectRect(GpGraphics* graphics, GpImage* image, REAL dstx, REAL dsty, REAL dstwidth,
                                    REAL dstheight, REAL srcx, REAL srcy, REAL srcwidth, REAL srcheight,
                                    Unit srcUnit, const GpImageAttributes* attributes, DrawImageAbort callback,
                                    VOID* callbackData);
Status WINAPI GdipDrawImageRectRectI(GpGraphics* graphics, GpImage* image, INT dstx, INT dsty, INT dstwidth,
                                     INT dstheight, INT srcx, INT srcy, INT srcwidth, INT srcheight, Unit srcUnit,
                                     const GpImageAttributes* attributes, DrawImageAbort callback,
                                     VOID* callbackData);
}
}  // namespace DllExports

using namespace DllExports;

}  // namespace Gdiplus
