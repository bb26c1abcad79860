#include <GdiPlus/GdiPlus.h>

namespace Gdiplus {

Graphics::Graphics(Image* image) : nativeGraphics(nullptr), lastResult(Ok) {
  lastResult = image ? GdipGetImageGraphicsContext(image->nativeImage, &nativeGraphics) : InvalidParameter;
}

Graphics::~Graphics() {
  if (nativeGraphics) GdipDeleteGraphics(nativeGraphics);
}

Graphics* Graphics::FromImage(Image* image) { return new Graphics(image); }

VOID Graphics::Flush(FlushIntention intention) { GdipFlush(nativeGraphics, intention); }

Status Graphics::Clear(const Color& color) { return SetStatus(GdipGraphicsClear(nativeGraphics, color.GetValue())); }

Status Graphics::SetInterpolationMode(InterpolationMode mode) {
  return SetStatus(GdipSetInterpolationMode(nativeGraphics, mode));
}
InterpolationMode Graphics::GetInterpolationMode() {
  InterpolationMode mode = InterpolationModeInvalid;
  SetStatus(GdipGetInterpolationMode(nativeGraphics, &mode));
  return mode;
}
Status Graphics::SetSmoothingMode(SmoothingMode mode) { return SetStatus(GdipSetSmoothingMode(nativeGraphics, mode)); }
SmoothingMode Graphics::GetSmoothingMode() {
  SmoothingMode mode = SmoothingModeInvalid;
  SetStatus(GdipGetSmoothingMode(nativeGraphics, &mode));
  return mode;
}
Status Graphics::SetPixelOffsetMode(PixelOffsetMode mode) {
  return SetStatus(GdipSetPixelOffsetMode(nativeGraphics, mode));
}
PixelOffsetMode Graphics::GetPixelOffsetMode() {
  PixelOffsetMode mode = PixelOffsetModeInvalid;
  SetStatus(GdipGetPixelOffsetMode(nativeGraphics, &mode));
  return mode;
}
Status Graphics::SetCompositingMode(CompositingMode mode) {
  return SetStatus(GdipSetCompositingMode(nativeGraphics, mode));
}
CompositingMode Graphics::GetCompositingMode() {
  CompositingMode mode = CompositingModeSourceOver;
  SetStatus(GdipGetCompositingMode(nativeGraphics, &mode));
  return mode;
}

Status Graphics::DrawImage(Image* image, INT x, INT y) {
  return SetStatus(GdipDrawImageI(nativeGraphics, image ? image->nativeImage : nullptr, x, y));
}
Status Graphics::DrawImage(Image* image, REAL x, REAL y) {
  return SetStatus(GdipDrawImage(nativeGraphics, image ? image->nativeImage : nullptr, x, y));
}
Status Graphics::DrawImage(Image* image, const Point& point) { return DrawImage(image, point.X, point.Y); }
Status Graphics::DrawImage(Image* image, const PointF& point) { return DrawImage(image, point.X, point.Y); }
Status Graphics::DrawImage(Image* image, INT x, INT y, INT width, INT height) {
  return SetStatus(GdipDrawImageRectI(nativeGraphics, image ? image->nativeImage : nullptr, x, y, width, height));
}
Status Graphics::DrawImage(Image* image, REAL x, REAL y, REAL width, REAL height) {
  return SetStatus(GdipDrawImageRect(nativeGraphics, image ? image->nativeImage : nullptr, x, y, width, height));
}
Status Graphics::DrawImage(Image* image, const Rect& rect) {
  return DrawImage(image, rect.X, rect.Y, rect.Width, rect.Height);
}
Status Graphics::DrawImage(Image* image, const RectF& rect) {
  return DrawImage(image, rect.X, rect.Y, rect.Width, rect.Height);
}
Status Graphics::DrawImage(Image* image, INT x, INT y, INT srcx, INT srcy, INT srcwidth, INT srcheight,
                           Unit srcUnit) {
  return SetStatus(GdipDrawImagePointRectI(nativeGraphics, image ? image->nativeImage : nullptr, x, y, srcx, srcy,
                                           srcwidth, srcheight, srcUnit));
}
Status Graphics::DrawImage(Image* image, REAL x, REAL y, REAL srcx, REAL srcy, REAL srcwidth, REAL srcheight,
                           Unit srcUnit) {
  return SetStatus(GdipDrawImagePointRect(nativeGraphics, image ? image->nativeImage : nullptr, x, y, srcx, srcy,
                                          srcwidth, srcheight, srcUnit));
}
Status Graphics::DrawImage(Image* image, const Rect& destRect, INT srcx, INT srcy, INT srcwidth, INT srcheight,
                           Unit srcUnit, const GpImageAttributes* attributes, DrawImageAbort callback,
                           VOID* callbackData) {
  return SetStatus(GdipDrawImageRectRectI(nativeGraphics, image ? image->nativeImage : nullptr, destRect.X,
                                          destRect.Y, destRect.Width, destRect.Height, srcx, srcy, srcwidth,
                                          srcheight, srcUnit, attributes, callback, callbackData));
}
Status Graphics::DrawImage(Image* image, const RectF& destRect, REAL srcx, REAL srcy, REAL srcwidth, REAL srcheight,
                           Unit srcUnit, const GpImageAttributes* attributes, DrawImageAbort callback,
                           VOID* callbackData) {
  return SetStatus(GdipDrawImageRectRect(nativeGraphics, image ? image->nativeImage : nullptr, destRect.X,
                                         destRect.Y, destRect.Width, destRect.Height, srcx, srcy, srcwidth,
                                         srcheight, srcUnit, attributes, callback, callbackData));
}

Status Graphics::GetLastStatus() {
  Status status = lastResult;
  lastResult = Ok;
  return status;
}

}  // namespace Gdiplus
