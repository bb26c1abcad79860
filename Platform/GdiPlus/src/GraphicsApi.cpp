#include "GpObjects.h"

namespace Gdiplus {
namespace {

void ApplyModes(GpGraphics* g) {
  g->painter.setRenderHint(QPainter::SmoothPixmapTransform, g->interpolation != InterpolationModeNearestNeighbor);
  g->painter.setRenderHint(QPainter::Antialiasing,
                           g->smoothing == SmoothingModeAntiAlias || g->smoothing == SmoothingModeHighQuality);
  g->painter.setCompositionMode(g->compositing == CompositingModeSourceCopy ? QPainter::CompositionMode_Source
                                                                            : QPainter::CompositionMode_SourceOver);
}

Status DrawPart(GpGraphics* g, GpImage* image, const QRectF& dest, const QRectF& source, Unit unit) {
  if (!g || !image) return InvalidParameter;
  if (unit != UnitPixel) return NotImplemented;
  if (source.width() <= 0 || source.height() <= 0) return InvalidParameter;
  if (image->locked) return WrongState;
  if (!g->painter.isActive()) return WrongState;
  const ImageSurface& s = *image->surface;
  if (s.BottomUp()) {
    QRect whole(0, 0, s.Width(), s.Height());
    QRect needed = source.toAlignedRect().intersected(whole);
    if (needed.isEmpty()) return Ok;
    QImage part = s.Picture(needed);
    g->painter.drawImage(dest, part, source.translated(-needed.topLeft()));
  } else {
    g->painter.drawImage(dest, s.Picture(), source);
  }
  return Ok;
}

QRectF Whole(GpImage* image) { return QRectF(0, 0, image->surface->Width(), image->surface->Height()); }

}  // namespace

namespace DllExports {
extern "C" {
Status WINAPI GdipGetImageGraphicsContext(GpImage* image, GpGraphics** graphics) {
  if (!image || !graphics) return InvalidParameter;
  *graphics = nullptr;
  if (image->locked) return WrongState;
  auto* g = new GpGraphics;
  g->image = image;
  g->surface = image->surface;
  if (!g->surface->BeginPaint(g->painter)) {
    delete g;
    return OutOfMemory;
  }
  ApplyModes(g);
  ++image->graphics;
  *graphics = g;
  return Ok;
}

Status WINAPI GdipDeleteGraphics(GpGraphics* graphics) {
  if (!graphics) return InvalidParameter;
  if (graphics->painter.isActive()) graphics->painter.end();
  if (graphics->image) --graphics->image->graphics;
  delete graphics;
  return Ok;
}

Status WINAPI GdipFlush(GpGraphics* graphics, INT) { return graphics ? Ok : InvalidParameter; }

Status WINAPI GdipGraphicsClear(GpGraphics* g, ARGB color) {
  if (!g) return InvalidParameter;
  QPainter::CompositionMode mode = g->painter.compositionMode();
  g->painter.setCompositionMode(QPainter::CompositionMode_Source);
  g->painter.fillRect(QRectF(0, 0, g->surface->Width(), g->surface->Height()), QColor::fromRgba(color));
  g->painter.setCompositionMode(mode);
  return Ok;
}

Status WINAPI GdipSetInterpolationMode(GpGraphics* g, InterpolationMode mode) {
  if (!g || mode < InterpolationModeDefault || mode > InterpolationModeHighQualityBicubic) return InvalidParameter;
  g->interpolation = mode == InterpolationModeDefault || mode == InterpolationModeLowQuality
                         ? InterpolationModeBilinear
                         : mode == InterpolationModeHighQuality ? InterpolationModeHighQualityBicubic : mode;
  ApplyModes(g);
  return Ok;
}
Status WINAPI GdipGetInterpolationMode(GpGraphics* g, InterpolationMode* mode) {
  if (!g || !mode) return InvalidParameter;
  *mode = g->interpolation;
  return Ok;
}
Status WINAPI GdipSetSmoothingMode(GpGraphics* g, SmoothingMode mode) {
  if (!g || mode < SmoothingModeDefault || mode > SmoothingModeAntiAlias) return InvalidParameter;
  g->smoothing = mode == SmoothingModeDefault || mode == SmoothingModeHighSpeed ? SmoothingModeNone
                 : mode == SmoothingModeHighQuality                            ? SmoothingModeAntiAlias
                                                                               : mode;
  ApplyModes(g);
  return Ok;
}
Status WINAPI GdipGetSmoothingMode(GpGraphics* g, SmoothingMode* mode) {
  if (!g || !mode) return InvalidParameter;
  *mode = g->smoothing;
  return Ok;
}
Status WINAPI GdipSetPixelOffsetMode(GpGraphics* g, PixelOffsetMode mode) {
  if (!g || mode < PixelOffsetModeDefault || mode > PixelOffsetModeHalf) return InvalidParameter;
  g->pixelOffset = mode;
  return Ok;
}
Status WINAPI GdipGetPixelOffsetMode(GpGraphics* g, PixelOffsetMode* mode) {
  if (!g || !mode) return InvalidParameter;
  *mode = g->pixelOffset;
  return Ok;
}
Status WINAPI GdipSetCompositingMode(GpGraphics* g, CompositingMode mode) {
  if (!g || (mode != CompositingModeSourceOver && mode != CompositingModeSourceCopy)) return InvalidParameter;
  g->compositing = mode;
  ApplyModes(g);
  return Ok;
}
Status WINAPI GdipGetCompositingMode(GpGraphics* g, CompositingMode* mode) {
  if (!g || !mode) return InvalidParameter;
  *mode = g->compositing;
  return Ok;
}

Status WINAPI GdipDrawImage(GpGraphics* g, GpImage* image, REAL x, REAL y) {
  if (!image) return InvalidParameter;
  QRectF whole = Whole(image);
  return DrawPart(g, image, whole.translated(x, y), whole, UnitPixel);
}
Status WINAPI GdipDrawImageI(GpGraphics* g, GpImage* image, INT x, INT y) {
  return GdipDrawImage(g, image, static_cast<REAL>(x), static_cast<REAL>(y));
}
Status WINAPI GdipDrawImageRect(GpGraphics* g, GpImage* image, REAL x, REAL y, REAL width, REAL height) {
  if (!image) return InvalidParameter;
  return DrawPart(g, image, QRectF(x, y, width, height), Whole(image), UnitPixel);
}
Status WINAPI GdipDrawImageRectI(GpGraphics* g, GpImage* image, INT x, INT y, INT width, INT height) {
  return GdipDrawImageRect(g, image, static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(width),
                           static_cast<REAL>(height));
}
Status WINAPI GdipDrawImagePointRect(GpGraphics* g, GpImage* image, REAL x, REAL y, REAL srcx, REAL srcy,
                                     REAL srcwidth, REAL srcheight, Unit srcUnit) {
  return DrawPart(g, image, QRectF(x, y, srcwidth, srcheight), QRectF(srcx, srcy, srcwidth, srcheight), srcUnit);
}
Status WINAPI GdipDrawImagePointRectI(GpGraphics* g, GpImage* image, INT x, INT y, INT srcx, INT srcy,
                                      INT srcwidth, INT srcheight, Unit srcUnit) {
  return GdipDrawImagePointRect(g, image, static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(srcx),
                                static_cast<REAL>(srcy), static_cast<REAL>(srcwidth), static_cast<REAL>(srcheight),
                                srcUnit);
}
Status WINAPI GdipDrawImageRectRect(GpGraphics* g, GpImage* image, REAL dstx, REAL dsty, REAL dstwidth,
                                    REAL dstheight, REAL srcx, REAL srcy, REAL srcwidth, REAL srcheight,
                                    Unit srcUnit, const GpImageAttributes* attributes, DrawImageAbort, VOID*) {
  if (attributes) return NotImplemented;
  return DrawPart(g, image, QRectF(dstx, dsty, dstwidth, dstheight), QRectF(srcx, srcy, srcwidth, srcheight),
                  srcUnit);
}
Status WINAPI GdipDrawImageRectRectI(GpGraphics* g, GpImage* image, INT dstx, INT dsty, INT dstwidth,
                                     INT dstheight, INT srcx, INT srcy, INT srcwidth, INT srcheight, Unit srcUnit,
                                     const GpImageAttributes* attributes, DrawImageAbort callback,
                                     VOID* callbackData) {
  return GdipDrawImageRectRect(g, image, static_cast<REAL>(dstx), static_cast<REAL>(dsty),
                               static_cast<REAL>(dstwidth), static_cast<REAL>(dstheight), static_cast<REAL>(srcx),
                               static_cast<REAL>(srcy), static_cast<REAL>(srcwidth), static_cast<REAL>(srcheight),
                               srcUnit, attributes, callback, callbackData);
}
}
}  // namespace DllExports
}  // namespace Gdiplus
