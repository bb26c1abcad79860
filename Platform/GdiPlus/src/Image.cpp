/*
 * Wraps a flat GDI+ image handle in the Image class. Constructors load the handle and keep the
 * outcome in lastResult; other methods forward to the flat call and pass its status through
 * SetStatus. Callers therefore check GetLastStatus after constructing an image or calling a
 * getter, whose return value carries no error. The destructor disposes of the handle.
 */
#include <GdiPlus/GdiPlus.h>

namespace Gdiplus {

// The handle starts out null so that the destructor has nothing to dispose of if loading yields no
// image.
Image::Image(const WCHAR* filename, BOOL useEmbeddedColorManagement) : nativeImage(nullptr), lastResult(Ok) {
  lastResult = useEmbeddedColorManagement ? GdipLoadImageFromFileICM(filename, &nativeImage)
                                          : GdipLoadImageFromFile(filename, &nativeImage);
}

Image::Image(IStream* stream, BOOL useEmbeddedColorManagement) : nativeImage(nullptr), lastResult(Ok) {
  lastResult = useEmbeddedColorManagement ? GdipLoadImageFromStreamICM(stream, &nativeImage)
                                          : GdipLoadImageFromStream(stream, &nativeImage);
}

Image::~Image() {
  if (nativeImage) GdipDisposeImage(nativeImage);
}

// A failed load still returns an object: the caller has to check GetLastStatus, and deletes the
// result either way.
Image* Image::FromFile(const WCHAR* filename, BOOL useEmbeddedColorManagement) {
  return new Image(filename, useEmbeddedColorManagement);
}

Image* Image::FromStream(IStream* stream, BOOL useEmbeddedColorManagement) {
  return new Image(stream, useEmbeddedColorManagement);
}

Image* Image::Clone() {
  GpImage* clone = nullptr;
  // The status goes to both objects, so a failed copy can be seen on the source and on the
  // returned Image, which the caller owns.
  Status status = SetStatus(GdipCloneImage(nativeImage, &clone));
  return new Image(clone, status);
}

UINT Image::GetWidth() {
  // Preset so that a call which writes nothing returns 0; the other getters do likewise.
  UINT width = 0;
  SetStatus(GdipGetImageWidth(nativeImage, &width));
  return width;
}

UINT Image::GetHeight() {
  UINT height = 0;
  SetStatus(GdipGetImageHeight(nativeImage, &height));
  return height;
}

PixelFormat Image::GetPixelFormat() {
  PixelFormat format = PixelFormatUndefined;
  SetStatus(GdipGetImagePixelFormat(nativeImage, &format));
  return format;
}

Status Image::GetRawFormat(GUID* format) { return SetStatus(GdipGetImageRawFormat(nativeImage, format)); }

ImageType Image::GetType() {
  ImageType type = ImageTypeUnknown;
  SetStatus(GdipGetImageType(nativeImage, &type));
  return type;
}

REAL Image::GetHorizontalResolution() {
  REAL dpi = 0;
  SetStatus(GdipGetImageHorizontalResolution(nativeImage, &dpi));
  return dpi;
}

REAL Image::GetVerticalResolution() {
  REAL dpi = 0;
  SetStatus(GdipGetImageVerticalResolution(nativeImage, &dpi));
  return dpi;
}

Status Image::RotateFlip(RotateFlipType type) { return SetStatus(GdipImageRotateFlip(nativeImage, type)); }

Status Image::Save(const WCHAR* filename, const CLSID* encoder, const EncoderParameters* parameters) {
  return SetStatus(GdipSaveImageToFile(nativeImage, filename, encoder, parameters));
}

Status Image::Save(IStream* stream, const CLSID* encoder, const EncoderParameters* parameters) {
  return SetStatus(GdipSaveImageToStream(nativeImage, stream, encoder, parameters));
}

Status Image::GetLastStatus() {
  // Reading clears the status: a second call in a row returns Ok.
  Status status = lastResult;
  lastResult = Ok;
  return status;
}

}  // namespace Gdiplus
