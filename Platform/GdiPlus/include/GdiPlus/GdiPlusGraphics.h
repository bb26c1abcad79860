// GDI+ Graphics: drawing on images.
#pragma once

#include <GdiPlus/GdiPlusImage.h>

namespace Gdiplus {

enum FlushIntention { FlushIntentionFlush = 0, FlushIntentionSync = 1 };

class Graphics {
 public:
  explicit Graphics(Image* image);
  ~Graphics();
  Graphics(const Graphics&) = delete;
  Graphics& operator=(const Graphics&) = delete;

  static Graphics* FromImage(Image* image);

  VOID Flush(FlushIntention intention = FlushIntentionFlush);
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
  Status SetStatus(Status status) const {
    if (status != Ok) lastResult = status;
    return status;
  }
  mutable Status lastResult;
};

}  // namespace Gdiplus
