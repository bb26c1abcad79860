/*
 * Implements the flat graphics calls on top of Qt painters. A GpGraphics targets either an image's
 * surface or a device context and stores only settings; each drawing call opens a short-lived
 * painter through Begin, which applies those settings, and closes it on return. The image
 * functions reduce their many signatures to a destination and a source rectangle for DrawPart.
 * Lending out a DC with GdipGetDC blocks Begin until GdipReleaseDC, so GDI and this code do not
 * draw at the same time.
 */
#include <Gdi/GdiBridge.h>

#include "GpObjects.h"

namespace Gdiplus {

// The order matters: GDI will not delete a bitmap that is still selected into a DC, so the old
// object goes back in first. A DC without hwnd is left alone, since one passed to
// GdipCreateFromHDC belongs to its caller.
GpGraphics::~GpGraphics() {
  if (lentDc) {
    SelectObject(lentDc, lentOld);
    DeleteDC(lentDc);
    DeleteObject(lentBitmap);
  }
  if (hwnd && hdc) {
    if (const GdiWindowDcHooks* hooks = GdiWindowDc()) hooks->releaseDc(hwnd, hdc);
  }
}

// Drawing functions must call this first and stop if it returns false. Settings are applied afresh
// each time, so a setter affects later calls without any painter being kept open.
bool GpGraphics::Begin(SurfacePainter& p) const {
  if (dcOut) return false;
  if (hdc) {
    if (!GdiBeginDCPainter(hdc, p)) return false;
  } else if (!surface || !surface->BeginPaint(p)) {
    return false;
  }
  p.setRenderHint(QPainter::SmoothPixmapTransform, interpolation != InterpolationModeNearestNeighbor);
  // An exact comparison is enough because GdipSetSmoothingMode has already turned HighQuality into
  // AntiAlias.
  p.setRenderHint(QPainter::Antialiasing, smoothing == SmoothingModeAntiAlias);
  p.setRenderHint(QPainter::TextAntialiasing, textHint != TextRenderingHintSingleBitPerPixel &&
                                                  textHint != TextRenderingHintSingleBitPerPixelGridFit);
  p.setCompositionMode(compositing == CompositingModeSourceCopy ? QPainter::CompositionMode_Source
                                                                : QPainter::CompositionMode_SourceOver);
  // The true combines the world transform with the one the painter already has, instead of
  // discarding what the DC set up.
  p.setTransform(transform, true);
  // This must follow setTransform, because the path is in world coordinates and Qt reads it
  // through the current transform. If the painter arrives with a clip, the two are intersected so
  // that drawing cannot escape the DC's own clip.
  if (hasClip) p.setClipPath(clip, p.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
  return true;
}

// Maps the surface rectangle back through the inverse transform. With a 200 by 100 surface and a
// shift of (10, 20) the result is (-10, -20, 200, 100). Under rotation it is the bounding box, so
// it covers the surface and more. Without a target it is empty.
QRectF GpGraphics::Area() const {
  std::shared_ptr<ImageSurface> target = hdc ? GdiDCSurface(hdc) : surface;
  if (!target) return QRectF();
  return transform.inverted().mapRect(QRectF(0, 0, target->Width(), target->Height()));
}

namespace {
// Arguments are checked before the painter is opened, so a rejected call touches nothing. A locked
// source gives WrongState, as does a target that Begin refuses. The image must have a surface.
Status DrawPart(GpGraphics* g, GpImage* image, const QRectF& dest, const QRectF& source, Unit unit) {
  if (!g || !image) return InvalidParameter;
  if (unit != UnitPixel) return NotImplemented;
  if (source.width() <= 0 || source.height() <= 0) return InvalidParameter;
  if (image->locked) return WrongState;
  SurfacePainter p;
  if (!g->Begin(p)) return WrongState;
  const ImageSurface& s = *image->surface;
  if (s.BottomUp()) {
    QRect whole(0, 0, s.Width(), s.Height());
    // Rounds outwards to whole pixels and trims to the image. For a source of (10.5, 20, 30, 10)
    // in a 100 by 80 image this gives (10, 20, 31, 10), and the source inside that part becomes
    // (0.5, 0, 30, 10).
    QRect needed = source.toAlignedRect().intersected(whole);
    // A source lying wholly outside the image is not an error; there is just nothing to draw.
    if (needed.isEmpty()) return Ok;
    QImage part = s.Picture(needed);
    p.drawImage(dest, part, source.translated(-needed.topLeft()));
  } else {
    p.drawImage(dest, s.Picture(), source);
  }
  return Ok;
}

// Dereferences the image, so callers have to test for null before they use it, ahead of DrawPart's
// own test.
QRectF Whole(GpImage* image) { return QRectF(0, 0, image->surface->Width(), image->surface->Height()); }

}  // namespace

namespace DllExports {
extern "C" {
Status WINAPI GdipGetImageGraphicsContext(GpImage* image, GpGraphics** graphics) {
  if (!image || !graphics) return InvalidParameter;
  *graphics = nullptr;
  if (image->locked) return WrongState;
  if (QtFormat(image->format) == QImage::Format_Invalid) return OutOfMemory;  // indexed images cannot be drawn on
  auto* g = new GpGraphics;
  // The surface is shared, but image is a bare pointer that GdipDeleteGraphics uses to lower the
  // count raised here. The image must therefore still exist when the graphics is deleted.
  g->image = image;
  g->surface = image->surface;
  ++image->graphics;
  *graphics = g;
  return Ok;
}

Status WINAPI GdipCreateFromHDC(HDC dc, GpGraphics** graphics) {
  if (!dc || !graphics) return InvalidParameter;
  *graphics = nullptr;
  if (!GdiplusStarted()) return GdiplusNotInitialized;
  // A DC with no surface behind it offers nothing to paint on, so creation fails here rather than
  // at the first drawing call.
  if (!GdiDCSurface(dc)) return OutOfMemory;
  auto* g = new GpGraphics;
  g->hdc = dc;
  *graphics = g;
  return Ok;
}

Status WINAPI GdipCreateFromHWND(HWND hwnd, GpGraphics** graphics) {
  if (!graphics) return InvalidParameter;
  *graphics = nullptr;
  if (!GdiplusStarted()) return GdiplusNotInitialized;
  const GdiWindowDcHooks* hooks = GdiWindowDc();
  HDC dc = hooks ? hooks->getDc(hwnd) : nullptr;
  if (!dc) return OutOfMemory;
  auto* g = new GpGraphics;
  g->hdc = dc;
  // Storing hwnd is what makes the destructor hand the DC back to the window hooks.
  g->hwnd = hwnd;
  *graphics = g;
  return Ok;
}

Status WINAPI GdipGetDC(GpGraphics* g, HDC* dc) {
  if (!g || !dc) return InvalidParameter;
  if (g->dcOut) return ObjectBusy;
  if (g->hdc) {
    *dc = g->hdc;
  } else {
    // The memory DC is built on first use and kept for later calls; the destructor frees it. Its
    // bitmap lies over the graphics' own surface, so what GDI draws there ends up in the image.
    if (!g->lentDc) {
      g->lentBitmap = GdiCreateBitmapOnSurface(g->surface);
      g->lentDc = CreateCompatibleDC(nullptr);
      g->lentOld = SelectObject(g->lentDc, g->lentBitmap);
    }
    *dc = g->lentDc;
  }
  g->dcOut = true;
  return Ok;
}

Status WINAPI GdipReleaseDC(GpGraphics* g, HDC dc) {
  // Null has to be rejected explicitly: hdc or lentDc is null in an unused role, and a null dc
  // would match it. Releasing only clears the flag, and the DC itself is kept.
  if (!g || !dc || !g->dcOut || (dc != g->hdc && dc != g->lentDc)) return InvalidParameter;
  g->dcOut = false;
  return Ok;
}

Status WINAPI GdipDeleteGraphics(GpGraphics* graphics) {
  if (!graphics) return InvalidParameter;
  if (graphics->image) --graphics->image->graphics;
  delete graphics;
  return Ok;
}

// There is nothing to push out, since painters do not live beyond the drawing call that opened
// them.
Status WINAPI GdipFlush(GpGraphics* graphics, INT) { return graphics ? Ok : InvalidParameter; }

Status WINAPI GdipGraphicsClear(GpGraphics* g, ARGB color) {
  if (!g) return InvalidParameter;
  SurfacePainter p;
  if (!g->Begin(p)) return WrongState;
  // Has to come after Begin, which sets the mode from the graphics. Source overwrites instead of
  // blending, so clearing with 0x80FF0000 stores half-transparent red where the surface has alpha.
  // A clip still limits the fill.
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.fillRect(g->Area(), QColor::fromRgba(color));
  return Ok;
}

Status WINAPI GdipSetInterpolationMode(GpGraphics* g, InterpolationMode mode) {
  if (!g || mode < InterpolationModeDefault || mode > InterpolationModeHighQualityBicubic) return InvalidParameter;
  // Aliases are resolved on the way in, so Begin and the getter see only concrete modes: Default
  // and LowQuality become Bilinear, HighQuality becomes HighQualityBicubic.
  g->interpolation = mode == InterpolationModeDefault || mode == InterpolationModeLowQuality
                         ? InterpolationModeBilinear
                         : mode == InterpolationModeHighQuality ? InterpolationModeHighQualityBicubic : mode;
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
  // Only two modes exist, so they are named outright instead of being tested as a range.
  if (!g || (mode != CompositingModeSourceOver && mode != CompositingModeSourceCopy)) return InvalidParameter;
  g->compositing = mode;
  return Ok;
}
Status WINAPI GdipGetCompositingMode(GpGraphics* g, CompositingMode* mode) {
  if (!g || !mode) return InvalidParameter;
  *mode = g->compositing;
  return Ok;
}
Status WINAPI GdipSetTextRenderingHint(GpGraphics* g, TextRenderingHint hint) {
  if (!g || hint < TextRenderingHintSystemDefault || hint > TextRenderingHintClearTypeGridFit) return InvalidParameter;
  g->textHint = hint;
  return Ok;
}
Status WINAPI GdipGetTextRenderingHint(GpGraphics* g, TextRenderingHint* hint) {
  if (!g || !hint) return InvalidParameter;
  *hint = g->textHint;
  return Ok;
}

Status WINAPI GdipDrawImage(GpGraphics* g, GpImage* image, REAL x, REAL y) {
  // Needed before Whole, which reads the image. A 64 by 32 image drawn at (10, 20) then gets the
  // destination (10, 20, 64, 32), the same size as its source.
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
  // The source size serves for both rectangles, which is what keeps the copy unscaled.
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
  // Tested first, so a call with attributes is refused even when its other arguments are invalid,
  // and callers never get a picture drawn without the adjustments they asked for.
  if (attributes) return NotImplemented;
  return DrawPart(g, image, QRectF(dstx, dsty, dstwidth, dstheight), QRectF(srcx, srcy, srcwidth, srcheight),
                  srcUnit);
}
Status WINAPI GdipDrawImageRectRectI(GpGraphics* g, GpImage* image, INT dstx, INT dsty, INT dstwidth,
                                     INT dstheight, INT srcx, INT srcy, INT srcwidth, INT srcheight, Unit srcUnit,
                                     const GpImageAttributes* attributes, DrawImageAbort callback,
                                     VOID* callbackData) {
  // The integer form only converts and forwards, so both forms share the same checks and results.
  return GdipDrawImageRectRect(g, image, static_cast<REAL>(dstx), static_cast<REAL>(dsty),
                               static_cast<REAL>(dstwidth), static_cast<REAL>(dstheight), static_cast<REAL>(srcx),
                               static_cast<REAL>(srcy), static_cast<REAL>(srcwidth), static_cast<REAL>(srcheight),
                               srcUnit, attributes, callback, callbackData);
}
}
}  // namespace DllExports
}  // namespace Gdiplus
