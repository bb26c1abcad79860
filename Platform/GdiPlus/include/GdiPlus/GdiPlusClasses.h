// GDI+ classes for brushes, pens, fonts, string formats and regions.
#pragma once

#include <GdiPlus/GdiPlusDrawing.h>

namespace Gdiplus {

// A forward declaration is enough, since the classes below only take pointers to it.
class Graphics;

// Common base of the brushes. The constructor is protected, so only derived classes create one,
// and it starts with a null nativeBrush and status Ok until the derived constructor sets them.
// Copying is deleted, which keeps two wrappers from sharing one nativeBrush by accident; Clone is
// the way to get a second brush.
class Brush {
 public:
  virtual ~Brush();
  Brush(const Brush&) = delete;
  Brush& operator=(const Brush&) = delete;
  virtual Brush* Clone() const;
  Status GetLastStatus() const;
  GpBrush* nativeBrush;

 protected:
  Brush() : nativeBrush(nullptr), lastResult(Ok) {}
  // Mutable so that const methods can record their result too.
  mutable Status lastResult;
};

// Adds no fields: the colour is reached through the inherited nativeBrush.
class SolidBrush : public Brush {
 public:
  explicit SolidBrush(const Color& color);
  Status GetColor(Color* color) const;
  Status SetColor(const Color& color);
};

// The end points or the rectangle and mode are fixed at construction, as no setters are declared
// here. Clone is inherited from Brush and returns a Brush pointer.
class LinearGradientBrush : public Brush {
 public:
  LinearGradientBrush(const Point& p1, const Point& p2, const Color& c1, const Color& c2);
  LinearGradientBrush(const PointF& p1, const PointF& p2, const Color& c1, const Color& c2);
  LinearGradientBrush(const Rect& rect, const Color& c1, const Color& c2, LinearGradientMode mode);
  LinearGradientBrush(const RectF& rect, const Color& c1, const Color& c2, LinearGradientMode mode);
};

class Pen {
 public:
  // Not explicit, so a Color converts to a one-unit-wide Pen where a const Pen& is expected.
  Pen(const Color& color, REAL width = 1.0f);
  Pen(const Brush* brush, REAL width = 1.0f);
  ~Pen();
  Pen(const Pen&) = delete;
  Pen& operator=(const Pen&) = delete;
  Status SetDashStyle(DashStyle style);
  Status SetColor(const Color& color);
  Status SetWidth(REAL width);
  Status GetLastStatus() const;
  GpPen* nativePen;

 private:
  mutable Status lastResult;
};

class FontFamily {
 public:
  FontFamily();
  FontFamily(const WCHAR* name, const void* collection = nullptr);
  ~FontFamily();
  FontFamily(const FontFamily&) = delete;
  FontFamily& operator=(const FontFamily&) = delete;
  static const FontFamily* GenericSansSerif();
  static const FontFamily* GenericSerif();
  static const FontFamily* GenericMonospace();
  // The array parameter is really a pointer, so the compiler doesn't check its length; callers
  // must supply room for LF_FACESIZE characters.
  Status GetFamilyName(WCHAR name[LF_FACESIZE], LANGID language = 0) const;
  // Looks only at the handle and not at lastResult, so a failed later call doesn't make the family
  // unavailable.
  BOOL IsAvailable() const { return nativeFamily != nullptr; }
  FontFamily* Clone() const;
  Status GetLastStatus() const;
  GpFontFamily* nativeFamily;

 private:
  mutable Status lastResult;
};

class Font {
 public:
  // emSize is measured in unit, which is points unless the caller says otherwise; pass UnitPixel
  // for a size in pixels.
  Font(const FontFamily* family, REAL emSize, INT style = FontStyleRegular, Unit unit = UnitPoint);
  Font(const WCHAR* familyName, REAL emSize, INT style = FontStyleRegular, Unit unit = UnitPoint,
       const void* collection = nullptr);
  Font(HDC dc);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;
  Font* Clone() const;
  Status GetFamily(FontFamily* family) const;
  REAL GetSize() const;
  INT GetStyle() const;
  Unit GetUnit() const;
  REAL GetHeight(REAL dpi) const;
  REAL GetHeight(const Graphics* graphics) const;
  BOOL IsAvailable() const { return nativeFont != nullptr; }
  Status GetLastStatus() const;
  GpFont* nativeFont;

 private:
  // Wraps a GpFont that already exists together with the status of the call that made it. It is
  // private, so only the class itself can hand in a raw handle this way.
  Font(GpFont* font, Status status) : nativeFont(font), lastResult(status) {}
  mutable Status lastResult;
};

class StringFormat {
 public:
  StringFormat(INT flags = 0, LANGID language = 0);
  StringFormat(const StringFormat* format);
  ~StringFormat();
  StringFormat& operator=(const StringFormat&) = delete;
  // Both return pointers to const, so the setters can't be called on them. To change one of these
  // formats, build a new StringFormat from the pointer first.
  static const StringFormat* GenericDefault();
  static const StringFormat* GenericTypographic();
  Status SetAlignment(StringAlignment align);
  StringAlignment GetAlignment() const;
  Status SetLineAlignment(StringAlignment align);
  StringAlignment GetLineAlignment() const;
  Status SetFormatFlags(INT flags);
  Status SetTrimming(StringTrimming trimming);
  Status SetHotkeyPrefix(HotkeyPrefix prefix);
  Status GetLastStatus() const;
  GpStringFormat* nativeFormat;

 private:
  mutable Status lastResult;
};

// The combining methods change this region in place and report a Status. To keep the original,
// call Clone first and combine into the result.
class Region {
 public:
  Region();
  Region(const Rect& rect);
  Region(const RectF& rect);
  Region(HRGN hrgn);
  ~Region();
  Region(const Region&) = delete;
  Region& operator=(const Region&) = delete;
  static Region* FromHRGN(HRGN hrgn);
  Region* Clone() const;
  Status MakeInfinite();
  Status MakeEmpty();
  Status Intersect(const Rect& rect);
  Status Intersect(const Region* region);
  Status Union(const Rect& rect);
  Status Union(const Region* region);
  Status Exclude(const Rect& rect);
  Status Exclude(const Region* region);
  // Takes only an integer rectangle; the other three operations also accept a Region.
  Status Xor(const Rect& rect);
  // The graphics argument may be left out here, while IsEmpty, GetBounds and GetHRGN require it to
  // be passed.
  BOOL IsVisible(INT x, INT y, const Graphics* graphics = nullptr) const;
  BOOL IsEmpty(const Graphics* graphics) const;
  Status GetBounds(Rect* rect, const Graphics* graphics) const;
  HRGN GetHRGN(const Graphics* graphics) const;
  Status GetLastStatus() const;
  GpRegion* nativeRegion;

 private:
  mutable Status lastResult;
};

}  // namespace Gdiplus
