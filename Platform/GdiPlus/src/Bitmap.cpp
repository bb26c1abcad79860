/*
 * Implements the C++ Bitmap class as a thin layer over the flat Gdip functions. The creating
 * constructors start from a null pointer, keep the status of one flat call in lastResult and pass
 * the resulting pointer to SetNativeImage, so failure shows in the status and not in the
 * construction itself. The static From functions and the Clone overloads return objects made with
 * new, which the caller has to delete. The remaining methods forward the native pointer and record
 * the outcome through SetStatus.
 */
#include <GdiPlus/GdiPlus.h>

namespace Gdiplus {
namespace {
// The cast keeps the address as it is, so it holds only while the GpImage part lies at the start
// of a GpBitmap.
GpImage* AsImage(GpBitmap* bitmap) { return reinterpret_cast<GpImage*>(bitmap); }
}  // namespace

// GpBitmap derives from GpImage; the flat API's bitmap pointers are image pointers.
#define MC_NATIVE_BITMAP reinterpret_cast<GpBitmap*>(nativeImage)

// Adopts a native bitmap together with the status of the call that made it. The Clone overloads
// end here, so a failed clone is an object with a null native pointer and the error status.
Bitmap::Bitmap(GpBitmap* bitmap, Status status) : Image(AsImage(bitmap), status) {}

Bitmap::Bitmap(const WCHAR* filename, BOOL useEmbeddedColorManagement) {
  GpBitmap* bitmap = nullptr;
  lastResult = useEmbeddedColorManagement ? GdipCreateBitmapFromFileICM(filename, &bitmap)
                                          : GdipCreateBitmapFromFile(filename, &bitmap);
  SetNativeImage(AsImage(bitmap));
}

Bitmap::Bitmap(IStream* stream, BOOL useEmbeddedColorManagement) {
  GpBitmap* bitmap = nullptr;
  lastResult = useEmbeddedColorManagement ? GdipCreateBitmapFromStreamICM(stream, &bitmap)
                                          : GdipCreateBitmapFromStream(stream, &bitmap);
  SetNativeImage(AsImage(bitmap));
}

Bitmap::Bitmap(INT width, INT height, PixelFormat format) {
  GpBitmap* bitmap = nullptr;
  // A null scan0 asks for zero-filled pixels owned by the bitmap; the stride of 0 is not looked at
  // in that case.
  lastResult = GdipCreateBitmapFromScan0(width, height, 0, format, nullptr, &bitmap);
  SetNativeImage(AsImage(bitmap));
}

Bitmap::Bitmap(INT width, INT height, INT stride, PixelFormat format, BYTE* scan0) {
  GpBitmap* bitmap = nullptr;
  // A non-null scan0 is wrapped, so the buffer has to stay valid as long as the bitmap uses it.
  lastResult = GdipCreateBitmapFromScan0(width, height, stride, format, scan0, &bitmap);
  SetNativeImage(AsImage(bitmap));
}

Bitmap::Bitmap(INT width, INT height, Graphics* target) {
  GpBitmap* bitmap = nullptr;
  // A null target is passed on as null and comes back as InvalidParameter, instead of being
  // dereferenced here.
  lastResult = GdipCreateBitmapFromGraphics(width, height, target ? target->nativeGraphics : nullptr, &bitmap);
  SetNativeImage(AsImage(bitmap));
}

Bitmap::Bitmap(const BITMAPINFO* info, VOID* bits) {
  GpBitmap* bitmap = nullptr;
  lastResult = GdipCreateBitmapFromGdiDib(info, bits, &bitmap);
  SetNativeImage(AsImage(bitmap));
}

Bitmap::Bitmap(HBITMAP hbm, HPALETTE palette) {
  GpBitmap* bitmap = nullptr;
  lastResult = GdipCreateBitmapFromHBITMAP(hbm, palette, &bitmap);
  SetNativeImage(AsImage(bitmap));
}

Bitmap::Bitmap(HINSTANCE instance, const WCHAR* resourceName) {
  GpBitmap* bitmap = nullptr;
  lastResult = GdipCreateBitmapFromResource(instance, resourceName, &bitmap);
  SetNativeImage(AsImage(bitmap));
}

Bitmap* Bitmap::FromFile(const WCHAR* filename, BOOL useEmbeddedColorManagement) {
  return new Bitmap(filename, useEmbeddedColorManagement);
}
Bitmap* Bitmap::FromStream(IStream* stream, BOOL useEmbeddedColorManagement) {
  return new Bitmap(stream, useEmbeddedColorManagement);
}
Bitmap* Bitmap::FromBITMAPINFO(const BITMAPINFO* info, VOID* bits) { return new Bitmap(info, bits); }
Bitmap* Bitmap::FromHBITMAP(HBITMAP hbm, HPALETTE palette) { return new Bitmap(hbm, palette); }
Bitmap* Bitmap::FromResource(HINSTANCE instance, const WCHAR* resourceName) {
  return new Bitmap(instance, resourceName);
}

Image* Bitmap::Clone() {
  GpImage* clone = nullptr;
  // The status lands in both objects: in this one through SetStatus and in the clone through its
  // constructor.
  Status status = SetStatus(GdipCloneImage(nativeImage, &clone));
  return new Bitmap(reinterpret_cast<GpBitmap*>(clone), status);
}

Bitmap* Bitmap::Clone(const Rect& rect, PixelFormat format) {
  return Clone(rect.X, rect.Y, rect.Width, rect.Height, format);
}

Bitmap* Bitmap::Clone(INT x, INT y, INT width, INT height, PixelFormat format) {
  GpBitmap* clone = nullptr;
  Status status = SetStatus(GdipCloneBitmapAreaI(x, y, width, height, format, MC_NATIVE_BITMAP, &clone));
  return new Bitmap(clone, status);
}

Status Bitmap::LockBits(const Rect* rect, UINT flags, PixelFormat format, BitmapData* data) {
  return SetStatus(GdipBitmapLockBits(MC_NATIVE_BITMAP, rect, flags, format, data));
}

Status Bitmap::UnlockBits(BitmapData* data) { return SetStatus(GdipBitmapUnlockBits(MC_NATIVE_BITMAP, data)); }

Status Bitmap::GetPixel(INT x, INT y, Color* color) {
  // Checked here because the flat call gets the address of a local and would not notice a null
  // color.
  if (!color) return SetStatus(InvalidParameter);
  ARGB argb = 0;
  Status status = SetStatus(GdipBitmapGetPixel(MC_NATIVE_BITMAP, x, y, &argb));
  // On failure the caller's color keeps its previous value.
  if (status == Ok) color->SetValue(argb);
  return status;
}

Status Bitmap::SetPixel(INT x, INT y, const Color& color) {
  return SetStatus(GdipBitmapSetPixel(MC_NATIVE_BITMAP, x, y, color.GetValue()));
}

Status Bitmap::SetResolution(REAL xdpi, REAL ydpi) {
  return SetStatus(GdipBitmapSetResolution(MC_NATIVE_BITMAP, xdpi, ydpi));
}

Status Bitmap::GetHBITMAP(const Color& background, HBITMAP* hbm) {
  return SetStatus(GdipCreateHBITMAPFromBitmap(MC_NATIVE_BITMAP, hbm, background.GetValue()));
}

}  // namespace Gdiplus
