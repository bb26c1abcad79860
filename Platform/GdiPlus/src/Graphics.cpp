/*
 * Wraps the flat Gdip functions in the C++ Graphics class. A constructor obtains a native graphics
 * for an image, a device context or a window; the drawing and state methods then pass that pointer
 * on, with brushes, pens, fonts and images unwrapped to their native pointers, and the destructor
 * gives it back. Convenience overloads funnel into a fuller overload, so the flat call sits in one
 * place per number type. Constructors cannot return a status, so they leave it in lastResult,
 * which GetLastStatus hands out once and clears.
 */
#include <GdiPlus/GdiPlus.h>

namespace Gdiplus {

// A null image is turned down here because its nativeImage has to be read before the flat call can
// check anything. On failure nativeGraphics stays null, and the object still exists: the caller
// has to ask GetLastStatus whether it can draw.
Graphics::Graphics(Image* image) : nativeGraphics(nullptr), lastResult(Ok) {
  lastResult = image ? GdipGetImageGraphicsContext(image->nativeImage, &nativeGraphics) : InvalidParameter;
}

// Construction may have failed, hence the null test. For an image graphics the flat call also
// lowers the image's count of open graphics, so the native image must still exist at this point.
Graphics::~Graphics() {
  if (nativeGraphics) GdipDeleteGraphics(nativeGraphics);
}

// The caller owns the result and must delete it. A failed creation still returns an object, not
// null, so test GetLastStatus rather than the pointer.
Graphics* Graphics::FromImage(Image* image) { return new Graphics(image); }

// Returns nothing and drops the flat status, so a flush on a graphics that failed to construct
// leaves no trace in lastResult.
VOID Graphics::Flush(FlushIntention intention) { GdipFlush(nativeGraphics, intention); }

// The colour replaces what is there, alpha included, whatever compositing mode is set.
Status Graphics::Clear(const Color& color) { return SetStatus(GdipGraphicsClear(nativeGraphics, color.GetValue())); }

Status Graphics::SetInterpolationMode(InterpolationMode mode) {
  return SetStatus(GdipSetInterpolationMode(nativeGraphics, mode));
}
// The mode starts as Invalid so that a failed call returns something no successful one does. The
// value read may differ from the one set, because the flat setter folds aliases: setting
// HighQuality reads back as HighQualityBicubic, and Default as Bilinear.
InterpolationMode Graphics::GetInterpolationMode() {
  InterpolationMode mode = InterpolationModeInvalid;
  SetStatus(GdipGetInterpolationMode(nativeGraphics, &mode));
  return mode;
}
Status Graphics::SetSmoothingMode(SmoothingMode mode) { return SetStatus(GdipSetSmoothingMode(nativeGraphics, mode)); }
// Aliases are folded here too: after SmoothingModeHighQuality this returns SmoothingModeAntiAlias,
// and after HighSpeed it returns None.
SmoothingMode Graphics::GetSmoothingMode() {
  SmoothingMode mode = SmoothingModeInvalid;
  SetStatus(GdipGetSmoothingMode(nativeGraphics, &mode));
  return mode;
}
Status Graphics::SetPixelOffsetMode(PixelOffsetMode mode) {
  return SetStatus(GdipSetPixelOffsetMode(nativeGraphics, mode));
}
// Unlike the interpolation and smoothing modes, the value comes back exactly as it was set,
// Default included.
PixelOffsetMode Graphics::GetPixelOffsetMode() {
  PixelOffsetMode mode = PixelOffsetModeInvalid;
  SetStatus(GdipGetPixelOffsetMode(nativeGraphics, &mode));
  return mode;
}
Status Graphics::SetCompositingMode(CompositingMode mode) {
  return SetStatus(GdipSetCompositingMode(nativeGraphics, mode));
}
// There is no invalid value to start from here, so a failed call looks like SourceOver. Only the
// status tells the two apart.
CompositingMode Graphics::GetCompositingMode() {
  CompositingMode mode = CompositingModeSourceOver;
  SetStatus(GdipGetCompositingMode(nativeGraphics, &mode));
  return mode;
}

// Draws the whole image at its own pixel size. A null image is passed on as a null native pointer,
// so the flat function reports InvalidParameter instead of this wrapper dereferencing it; the
// other overloads do the same.
Status Graphics::DrawImage(Image* image, INT x, INT y) {
  return SetStatus(GdipDrawImageI(nativeGraphics, image ? image->nativeImage : nullptr, x, y));
}
Status Graphics::DrawImage(Image* image, REAL x, REAL y) {
  return SetStatus(GdipDrawImage(nativeGraphics, image ? image->nativeImage : nullptr, x, y));
}
// The coordinate type picks the overload: Point holds INT and goes to the integer version, PointF
// holds REAL and goes to the floating-point one.
Status Graphics::DrawImage(Image* image, const Point& point) { return DrawImage(image, point.X, point.Y); }
Status Graphics::DrawImage(Image* image, const PointF& point) { return DrawImage(image, point.X, point.Y); }
// Stretches the whole image to width by height, so a 50 by 50 image drawn with 100, 25 becomes
// twice as wide and half as high.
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
// Copies part of the image without scaling, since the destination takes its size from srcwidth and
// srcheight. The flat side accepts only UnitPixel and answers NotImplemented for other units.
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
// Maps a source rectangle onto a destination of any size. Pass null attributes: the flat function
// returns NotImplemented for anything else. The callback and its data are handed down but not
// called there.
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

// Reading resets the status, so a second call in a row returns Ok even when the first reported an
// error. Keep the result if it is needed twice.
Status Graphics::GetLastStatus() {
  Status status = lastResult;
  lastResult = Ok;
  return status;
}

}  // namespace Gdiplus

namespace Gdiplus {

// The device context stays the caller's and has to outlive this object, because drawing goes
// through it on each call.
Graphics::Graphics(HDC dc) : nativeGraphics(nullptr), lastResult(Ok) {
  lastResult = GdipCreateFromHDC(dc, &nativeGraphics);
}
// The unnamed BOOL has no effect. The native graphics gets its own DC for the window and returns
// it when it is deleted.
Graphics::Graphics(HWND hwnd, BOOL) : nativeGraphics(nullptr), lastResult(Ok) {
  lastResult = GdipCreateFromHWND(hwnd, &nativeGraphics);
}
Graphics* Graphics::FromHDC(HDC dc) { return new Graphics(dc); }
Graphics* Graphics::FromHWND(HWND hwnd, BOOL icm) { return new Graphics(hwnd, icm); }
// Until ReleaseHDC is called with this DC, drawing through the graphics is refused. A second
// GetHDC in that time fails with ObjectBusy and returns null, as the flat call then leaves dc
// untouched.
HDC Graphics::GetHDC() {
  HDC dc = nullptr;
  SetStatus(GdipGetDC(nativeGraphics, &dc));
  return dc;
}
VOID Graphics::ReleaseHDC(HDC dc) { SetStatus(GdipReleaseDC(nativeGraphics, dc)); }
Status Graphics::SetTextRenderingHint(TextRenderingHint hint) {
  return SetStatus(GdipSetTextRenderingHint(nativeGraphics, hint));
}
// The getter is const, yet it still records its status. On failure it returns SystemDefault, which
// is also a valid setting.
TextRenderingHint Graphics::GetTextRenderingHint() const {
  TextRenderingHint hint = TextRenderingHintSystemDefault;
  SetStatus(GdipGetTextRenderingHint(nativeGraphics, &hint));
  return hint;
}

// These turn a null wrapper into a null native pointer, leaving the flat function to judge it. The
// argument is evaluated twice, so pass a plain variable and not an expression with side effects.
#define MC_BRUSH(b) ((b) ? (b)->nativeBrush : nullptr)
#define MC_PEN(p) ((p) ? (p)->nativePen : nullptr)

Status Graphics::FillRectangle(const Brush* b, INT x, INT y, INT w, INT h) {
  return SetStatus(GdipFillRectangleI(nativeGraphics, MC_BRUSH(b), x, y, w, h));
}
// Rect members are INT, so this lands in the integer overload above; the RectF version lands in
// the REAL one.
Status Graphics::FillRectangle(const Brush* b, const Rect& r) { return FillRectangle(b, r.X, r.Y, r.Width, r.Height); }
Status Graphics::FillRectangle(const Brush* b, REAL x, REAL y, REAL w, REAL h) {
  return SetStatus(GdipFillRectangle(nativeGraphics, MC_BRUSH(b), x, y, w, h));
}
Status Graphics::FillRectangle(const Brush* b, const RectF& r) { return FillRectangle(b, r.X, r.Y, r.Width, r.Height); }
Status Graphics::DrawRectangle(const Pen* p, INT x, INT y, INT w, INT h) {
  return SetStatus(GdipDrawRectangleI(nativeGraphics, MC_PEN(p), x, y, w, h));
}
Status Graphics::DrawRectangle(const Pen* p, const Rect& r) { return DrawRectangle(p, r.X, r.Y, r.Width, r.Height); }
Status Graphics::DrawRectangle(const Pen* p, REAL x, REAL y, REAL w, REAL h) {
  return SetStatus(GdipDrawRectangle(nativeGraphics, MC_PEN(p), x, y, w, h));
}
Status Graphics::DrawRectangle(const Pen* p, const RectF& r) { return DrawRectangle(p, r.X, r.Y, r.Width, r.Height); }
Status Graphics::FillEllipse(const Brush* b, INT x, INT y, INT w, INT h) {
  return SetStatus(GdipFillEllipseI(nativeGraphics, MC_BRUSH(b), x, y, w, h));
}
Status Graphics::FillEllipse(const Brush* b, const Rect& r) { return FillEllipse(b, r.X, r.Y, r.Width, r.Height); }
Status Graphics::FillEllipse(const Brush* b, const RectF& r) {
  return SetStatus(GdipFillEllipse(nativeGraphics, MC_BRUSH(b), r.X, r.Y, r.Width, r.Height));
}
Status Graphics::DrawEllipse(const Pen* p, INT x, INT y, INT w, INT h) {
  return SetStatus(GdipDrawEllipseI(nativeGraphics, MC_PEN(p), x, y, w, h));
}
Status Graphics::DrawEllipse(const Pen* p, const Rect& r) { return DrawEllipse(p, r.X, r.Y, r.Width, r.Height); }
Status Graphics::DrawEllipse(const Pen* p, const RectF& r) {
  return SetStatus(GdipDrawEllipse(nativeGraphics, MC_PEN(p), r.X, r.Y, r.Width, r.Height));
}
Status Graphics::DrawLine(const Pen* p, INT x1, INT y1, INT x2, INT y2) {
  return SetStatus(GdipDrawLineI(nativeGraphics, MC_PEN(p), x1, y1, x2, y2));
}
Status Graphics::DrawLine(const Pen* p, REAL x1, REAL y1, REAL x2, REAL y2) {
  return SetStatus(GdipDrawLine(nativeGraphics, MC_PEN(p), x1, y1, x2, y2));
}
Status Graphics::DrawLine(const Pen* p, const Point& a, const Point& b) { return DrawLine(p, a.X, a.Y, b.X, b.Y); }
// The points are passed straight through, so the array must hold at least count entries.
Status Graphics::FillPolygon(const Brush* b, const Point* points, INT count) {
  return SetStatus(GdipFillPolygonI(nativeGraphics, MC_BRUSH(b), points, count, 0));
}
Status Graphics::DrawPolygon(const Pen* p, const Point* points, INT count) {
  return SetStatus(GdipDrawPolygonI(nativeGraphics, MC_PEN(p), points, count));
}
Status Graphics::FillRegion(const Brush* b, const Region* region) {
  return SetStatus(GdipFillRegion(nativeGraphics, MC_BRUSH(b), region ? region->nativeRegion : nullptr));
}
Status Graphics::DrawString(const WCHAR* text, INT length, const Font* font, const RectF& layout,
                            const StringFormat* format, const Brush* brush) {
  return SetStatus(GdipDrawString(nativeGraphics, text, length, font ? font->nativeFont : nullptr, &layout,
                                  format ? format->nativeFormat : nullptr, MC_BRUSH(brush)));
}
// The null sits in the format position, so this reaches the PointF overload below with no string
// format.
Status Graphics::DrawString(const WCHAR* text, INT length, const Font* font, const PointF& origin, const Brush* brush) {
  return DrawString(text, length, font, origin, nullptr, brush);
}
// The flat function takes a rectangle only, so the origin becomes one without size: (10, 20) turns
// into the layout (10, 20, 0, 0).
Status Graphics::DrawString(const WCHAR* text, INT length, const Font* font, const PointF& origin,
                            const StringFormat* format, const Brush* brush) {
  RectF layout(origin.X, origin.Y, 0, 0);
  return DrawString(text, length, font, layout, format, brush);
}
// Const for callers because it changes no drawing state, though the status is still recorded.
Status Graphics::MeasureString(const WCHAR* text, INT length, const Font* font, const RectF& layout,
                               const StringFormat* format, RectF* bounds, INT* codepointsFitted,
                               INT* linesFilled) const {
  return SetStatus(GdipMeasureString(nativeGraphics, text, length, font ? font->nativeFont : nullptr, &layout,
                                     format ? format->nativeFormat : nullptr, bounds, codepointsFitted, linesFilled));
}
// Uses the same zero-size layout as DrawString with an origin, so measuring and drawing work from
// the same rectangle.
Status Graphics::MeasureString(const WCHAR* text, INT length, const Font* font, const PointF& origin,
                               RectF* bounds) const {
  return MeasureString(text, length, font, RectF(origin.X, origin.Y, 0, 0), nullptr, bounds);
}
Status Graphics::MeasureString(const WCHAR* text, INT length, const Font* font, const PointF& origin,
                               const StringFormat* format, RectF* bounds) const {
  return MeasureString(text, length, font, RectF(origin.X, origin.Y, 0, 0), format, bounds);
}
// The mode says how the rectangle is combined with the clip already in force, not just whether it
// replaces it.
Status Graphics::SetClip(const Rect& r, CombineMode mode) {
  return SetStatus(GdipSetClipRectI(nativeGraphics, r.X, r.Y, r.Width, r.Height, mode));
}
Status Graphics::SetClip(const RectF& r, CombineMode mode) {
  return SetStatus(GdipSetClipRect(nativeGraphics, r.X, r.Y, r.Width, r.Height, mode));
}
Status Graphics::SetClip(const Region* region, CombineMode mode) {
  return SetStatus(GdipSetClipRegion(nativeGraphics, region ? region->nativeRegion : nullptr, mode));
}
Status Graphics::SetClip(HRGN hrgn, CombineMode mode) { return SetStatus(GdipSetClipHrgn(nativeGraphics, hrgn, mode)); }
// IntersectClip can only shrink the current clip and ExcludeClip cuts a hole in it; neither can
// widen it. Use ResetClip to get the full area back.
Status Graphics::IntersectClip(const Rect& r) { return SetClip(r, CombineModeIntersect); }
Status Graphics::ExcludeClip(const Rect& r) { return SetClip(r, CombineModeExclude); }
Status Graphics::ResetClip() { return SetStatus(GdipResetClip(nativeGraphics)); }
Status Graphics::GetClipBounds(Rect* rect) const { return SetStatus(GdipGetClipBoundsI(nativeGraphics, rect)); }
// Offsets add up over calls until ResetTransform, so a caller that shifts temporarily has to shift
// back or reset.
Status Graphics::TranslateTransform(REAL dx, REAL dy) {
  return SetStatus(GdipTranslateWorldTransform(nativeGraphics, dx, dy, 0));
}
Status Graphics::ResetTransform() { return SetStatus(GdipResetWorldTransform(nativeGraphics)); }

}  // namespace Gdiplus
