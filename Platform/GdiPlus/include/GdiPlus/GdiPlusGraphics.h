// GDI+ Graphics: drawing on images.
#pragma once

#include <GdiPlus/GdiPlusClasses.h>
#include <GdiPlus/GdiPlusImage.h>

namespace Gdiplus {

// Wraps a GpGraphics in a C++ class that draws shapes, text and images on an image, a device
// context or a window. A caller constructs it, sets modes, clip and transform as needed, and then
// draws; those settings stay in force for later calls. Methods mostly return a Status, and
// SetStatus also keeps the latest failure in lastResult, which serves callers where no Status can
// be returned, as with constructors. Many drawing methods come in INT and REAL forms and in forms
// that take a point or rectangle.
enum FlushIntention { FlushIntentionFlush = 0, FlushIntentionSync = 1 };

// Cannot be copied: two objects with the same nativeGraphics would both release it. Pass it by
// reference or pointer.
class Graphics {
 public:
  // A constructor cannot return a Status, so ask GetLastStatus before relying on the new object.
  explicit Graphics(Image* image);
  explicit Graphics(HDC dc);
  explicit Graphics(HWND hwnd, BOOL icm = FALSE);
  // The factories return a heap object that the caller deletes.
  static Graphics* FromHDC(HDC dc);
  static Graphics* FromHWND(HWND hwnd, BOOL icm = FALSE);
  // Pair it with ReleaseHDC before drawing through this object again; GDI calls on the HDC belong
  // between the two.
  HDC GetHDC();
  VOID ReleaseHDC(HDC dc);
  Status SetTextRenderingHint(TextRenderingHint hint);
  TextRenderingHint GetTextRenderingHint() const;
  // The four coordinates must share one type. Mixing them, as in 0, 0, 1.5f, 2, makes the call
  // ambiguous between the INT and REAL overloads.
  Status FillRectangle(const Brush* brush, INT x, INT y, INT width, INT height);
  Status FillRectangle(const Brush* brush, const Rect& rect);
  Status FillRectangle(const Brush* brush, REAL x, REAL y, REAL width, REAL height);
  Status FillRectangle(const Brush* brush, const RectF& rect);
  Status DrawRectangle(const Pen* pen, INT x, INT y, INT width, INT height);
  Status DrawRectangle(const Pen* pen, const Rect& rect);
  Status DrawRectangle(const Pen* pen, REAL x, REAL y, REAL width, REAL height);
  Status DrawRectangle(const Pen* pen, const RectF& rect);
  // Unlike FillRectangle, there is no overload with four REALs, so a 1.5f passed here is cut to 1.
  // Use the RectF form for fractions; the same holds for DrawEllipse.
  Status FillEllipse(const Brush* brush, INT x, INT y, INT width, INT height);
  Status FillEllipse(const Brush* brush, const Rect& rect);
  Status FillEllipse(const Brush* brush, const RectF& rect);
  Status DrawEllipse(const Pen* pen, INT x, INT y, INT width, INT height);
  Status DrawEllipse(const Pen* pen, const Rect& rect);
  Status DrawEllipse(const Pen* pen, const RectF& rect);
  Status DrawLine(const Pen* pen, INT x1, INT y1, INT x2, INT y2);
  Status DrawLine(const Pen* pen, REAL x1, REAL y1, REAL x2, REAL y2);
  Status DrawLine(const Pen* pen, const Point& a, const Point& b);
  Status FillPolygon(const Brush* brush, const Point* points, INT count);
  Status DrawPolygon(const Pen* pen, const Point* points, INT count);
  Status FillRegion(const Brush* brush, const Region* region);
  Status DrawString(const WCHAR* text, INT length, const Font* font, const RectF& layout, const StringFormat* format,
                    const Brush* brush);
  // An origin gives no width, so lines are not wrapped to a limit; use the RectF overload for
  // that.
  Status DrawString(const WCHAR* text, INT length, const Font* font, const PointF& origin, const Brush* brush);
  Status DrawString(const WCHAR* text, INT length, const Font* font, const PointF& origin, const StringFormat* format,
                    const Brush* brush);
  Status MeasureString(const WCHAR* text, INT length, const Font* font, const RectF& layout,
                       const StringFormat* format, RectF* bounds, INT* codepointsFitted = nullptr,
                       INT* linesFilled = nullptr) const;
  Status MeasureString(const WCHAR* text, INT length, const Font* font, const PointF& origin, RectF* bounds) const;
  Status MeasureString(const WCHAR* text, INT length, const Font* font, const PointF& origin,
                       const StringFormat* format, RectF* bounds) const;
  // The default mode replaces the clip, so leaving it out drops earlier limits.
  Status SetClip(const Rect& rect, CombineMode mode = CombineModeReplace);
  Status SetClip(const RectF& rect, CombineMode mode = CombineModeReplace);
  Status SetClip(const Region* region, CombineMode mode = CombineModeReplace);
  Status SetClip(HRGN hrgn, CombineMode mode = CombineModeReplace);
  // Can only narrow the clip: columns 0 to 100 intersected with 50 to 150 leave 50 to 100.
  Status IntersectClip(const Rect& rect);
  Status ExcludeClip(const Rect& rect);
  Status ResetClip();
  Status GetClipBounds(Rect* rect) const;
  Status TranslateTransform(REAL dx, REAL dy);
  Status ResetTransform();
  ~Graphics();
  Graphics(const Graphics&) = delete;
  Graphics& operator=(const Graphics&) = delete;

  static Graphics* FromImage(Image* image);

  // Returns nothing, so its caller gets no Status from the call itself.
  VOID Flush(FlushIntention intention = FlushIntentionFlush);
  // Color converts implicitly from ARGB, so Clear(Color::White) works without building a Color.
  Status Clear(const Color& color);
  Status SetInterpolationMode(InterpolationMode mode);
  InterpolationMode GetInterpolationMode();
  Status SetSmoothingMode(SmoothingMode mode);
  SmoothingMode GetSmoothingMode();
  Status SetPixelOffsetMode(PixelOffsetMode mode);
  PixelOffsetMode GetPixelOffsetMode();
  Status SetCompositingMode(CompositingMode mode);
  CompositingMode GetCompositingMode();

  Status DrawImage(Image* image, INT x, INT y);
  Status DrawImage(Image* image, REAL x, REAL y);
  Status DrawImage(Image* image, const Point& point);
  Status DrawImage(Image* image, const PointF& point);
  Status DrawImage(Image* image, INT x, INT y, INT width, INT height);
  Status DrawImage(Image* image, REAL x, REAL y, REAL width, REAL height);
  Status DrawImage(Image* image, const Rect& rect);
  Status DrawImage(Image* image, const RectF& rect);
  // Gives only a position for the target; the four src numbers select the part of the picture. To
  // choose the target size as well, use the destRect overloads.
  Status DrawImage(Image* image, INT x, INT y, INT srcx, INT srcy, INT srcwidth, INT srcheight, Unit srcUnit);
  Status DrawImage(Image* image, REAL x, REAL y, REAL srcx, REAL srcy, REAL srcwidth, REAL srcheight,
                   Unit srcUnit);
  Status DrawImage(Image* image, const Rect& destRect, INT srcx, INT srcy, INT srcwidth, INT srcheight,
                   Unit srcUnit, const GpImageAttributes* attributes = nullptr, DrawImageAbort callback = nullptr,
                   VOID* callbackData = nullptr);
  Status DrawImage(Image* image, const RectF& destRect, REAL srcx, REAL srcy, REAL srcwidth, REAL srcheight,
                   Unit srcUnit, const GpImageAttributes* attributes = nullptr, DrawImageAbort callback = nullptr,
                   VOID* callbackData = nullptr);

  Status GetLastStatus();

  GpGraphics* nativeGraphics;

 protected:
  // Stores failures only: after an InvalidParameter (2), a following Ok leaves lastResult at 2. An
  // early error in a series of calls therefore survives later successes. The status is passed
  // through so that a method can return it in the same expression.
  Status SetStatus(Status status) const {
    if (status != Ok) lastResult = status;
    return status;
  }
  // Mutable because const methods such as MeasureString must be able to record a failure too.
  mutable Status lastResult;
};

}  // namespace Gdiplus
