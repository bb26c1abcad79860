/*
 * Wraps the flat Gdip functions in C++ objects that own a native handle, made in the constructor
 * and released in the destructor. Constructors cannot return a status, so a failed creation leaves
 * the handle null and the reason in lastResult. Later calls pass their status through Keep, which
 * remembers failures, and GetLastStatus hands the remembered one out once through Take. Clones
 * belong to the caller, whereas the Generic accessors return shared objects that must not be
 * deleted.
 */
#include <GdiPlus/GdiPlus.h>

namespace Gdiplus {
namespace {
// An unchecked cast: it is right only if the handle came from the matching create call and the
// GpBrush part sits at the start of T.
template <typename T>
T* As(GpBrush* b) {
  return reinterpret_cast<T*>(b);
}
GpBrush* Base(void* b) { return reinterpret_cast<GpBrush*>(b); }
// Stores failures only, so a later success doesn't hide an earlier error. If SetWidth(-1) fails
// and SetColor then succeeds, SetColor returns Ok but GetLastStatus still reports
// InvalidParameter.
Status Keep(Status& last, Status s) {
  if (s != Ok) last = s;
  return s;
}
// Reading resets the status: a second call straight after returns Ok.
Status Take(Status& last) {
  Status s = last;
  last = Ok;
  return s;
}
}  // namespace

Brush::~Brush() {
  // The handle is null when creation failed.
  if (nativeBrush) GdipDeleteBrush(nativeBrush);
}
// The result is never null; a failed copy shows in the clone's own status. Its C++ type is plain
// Brush, while the native brush keeps its kind.
Brush* Brush::Clone() const {
  auto* b = new Brush;
  b->lastResult = GdipCloneBrush(nativeBrush, &b->nativeBrush);
  return b;
}
Status Brush::GetLastStatus() const { return Take(lastResult); }

SolidBrush::SolidBrush(const Color& color) {
  // The create function wants a pointer to the derived type, so a typed local receives the handle
  // before Base converts it. It stays null on failure.
  GpSolidFill* fill = nullptr;
  lastResult = GdipCreateSolidFill(color.GetValue(), &fill);
  nativeBrush = Base(fill);
}
// If the native call fails, the colour is still overwritten, with 0 (fully transparent black).
Status SolidBrush::GetColor(Color* color) const {
  if (!color) return Keep(lastResult, InvalidParameter);
  ARGB argb = 0;
  Status s = Keep(lastResult, GdipGetSolidFillColor(As<GpSolidFill>(nativeBrush), &argb));
  color->SetValue(argb);
  return s;
}
Status SolidBrush::SetColor(const Color& color) {
  return Keep(lastResult, GdipSetSolidFillColor(As<GpSolidFill>(nativeBrush), color.GetValue()));
}

// The first colour lies at p1 and the second at p2. Tile mode repeats the blend beyond both
// points.
LinearGradientBrush::LinearGradientBrush(const Point& p1, const Point& p2, const Color& c1, const Color& c2) {
  GpLineGradient* g = nullptr;
  lastResult = GdipCreateLineBrushI(&p1, &p2, c1.GetValue(), c2.GetValue(), WrapModeTile, &g);
  nativeBrush = Base(g);
}
LinearGradientBrush::LinearGradientBrush(const PointF& p1, const PointF& p2, const Color& c1, const Color& c2) {
  GpLineGradient* g = nullptr;
  lastResult = GdipCreateLineBrush(&p1, &p2, c1.GetValue(), c2.GetValue(), WrapModeTile, &g);
  nativeBrush = Base(g);
}
// The mode chooses which edges or corners the blend runs between. A rectangle without positive
// width and height gives no handle and InvalidParameter.
LinearGradientBrush::LinearGradientBrush(const Rect& rect, const Color& c1, const Color& c2, LinearGradientMode mode) {
  GpLineGradient* g = nullptr;
  lastResult = GdipCreateLineBrushFromRectI(&rect, c1.GetValue(), c2.GetValue(), mode, WrapModeTile, &g);
  nativeBrush = Base(g);
}
LinearGradientBrush::LinearGradientBrush(const RectF& rect, const Color& c1, const Color& c2, LinearGradientMode mode) {
  GpLineGradient* g = nullptr;
  lastResult = GdipCreateLineBrushFromRect(&rect, c1.GetValue(), c2.GetValue(), mode, WrapModeTile, &g);
  nativeBrush = Base(g);
}

// A negative width is refused, leaving a pen without a handle whose setters all return
// InvalidParameter.
Pen::Pen(const Color& color, REAL width) : nativePen(nullptr), lastResult(Ok) {
  lastResult = GdipCreatePen1(color.GetValue(), width, UnitWorld, &nativePen);
}
// The native pen copies the brush's content, so the brush may be destroyed or recoloured
// afterwards without effect on the pen. A null brush ends in InvalidParameter.
Pen::Pen(const Brush* brush, REAL width) : nativePen(nullptr), lastResult(Ok) {
  lastResult = GdipCreatePen2(brush ? brush->nativeBrush : nullptr, width, UnitWorld, &nativePen);
}
Pen::~Pen() {
  if (nativePen) GdipDeletePen(nativePen);
}
Status Pen::SetDashStyle(DashStyle style) { return Keep(lastResult, GdipSetPenDashStyle(nativePen, style)); }
Status Pen::SetColor(const Color& color) { return Keep(lastResult, GdipSetPenColor(nativePen, color.GetValue())); }
Status Pen::SetWidth(REAL width) { return Keep(lastResult, GdipSetPenWidth(nativePen, width)); }
Status Pen::GetLastStatus() const { return Take(lastResult); }

// An empty family, ready to receive a handle, as in Font::GetFamily or the generic accessors
// below.
FontFamily::FontFamily() : nativeFamily(nullptr), lastResult(Ok) {}
// An unknown name leaves the handle null with FontFamilyNotFound; there is no fallback at this
// level.
FontFamily::FontFamily(const WCHAR* name, const void*) : nativeFamily(nullptr), lastResult(Ok) {
  lastResult = GdipCreateFontFamilyFromName(name, nullptr, &nativeFamily);
}
FontFamily::~FontFamily() {
  if (nativeFamily) GdipDeleteFontFamily(nativeFamily);
}
// Created on the first call and kept for the life of the process, including a failed result. The
// first call must therefore come after GdiplusStartup, as must those of the two accessors below.
const FontFamily* FontFamily::GenericSansSerif() {
  static FontFamily* family = [] {
    auto* f = new FontFamily;
    f->lastResult = GdipGetGenericFontFamilySansSerif(&f->nativeFamily);
    return f;
  }();
  return family;
}
const FontFamily* FontFamily::GenericSerif() {
  static FontFamily* family = [] {
    auto* f = new FontFamily;
    f->lastResult = GdipGetGenericFontFamilySerif(&f->nativeFamily);
    return f;
  }();
  return family;
}
const FontFamily* FontFamily::GenericMonospace() {
  static FontFamily* family = [] {
    auto* f = new FontFamily;
    f->lastResult = GdipGetGenericFontFamilyMonospace(&f->nativeFamily);
    return f;
  }();
  return family;
}
// The buffer must have room for LF_FACESIZE characters.
Status FontFamily::GetFamilyName(WCHAR name[LF_FACESIZE], LANGID language) const {
  return Keep(lastResult, GdipGetFamilyName(nativeFamily, name, language));
}
FontFamily* FontFamily::Clone() const {
  auto* f = new FontFamily;
  f->lastResult = GdipCloneFontFamily(nativeFamily, &f->nativeFamily);
  return f;
}
Status FontFamily::GetLastStatus() const { return Take(lastResult); }

// The family is copied into the native font and need not outlive this call.
Font::Font(const FontFamily* family, REAL emSize, INT style, Unit unit) : nativeFont(nullptr), lastResult(Ok) {
  lastResult = GdipCreateFont(family ? family->nativeFamily : nullptr, emSize, style, unit, &nativeFont);
}
Font::Font(const WCHAR* familyName, REAL emSize, INT style, Unit unit, const void*)
    : nativeFont(nullptr), lastResult(Ok) {
  // A family that cannot be found falls back to the generic sans-serif family.
  FontFamily family(familyName);
  // May point at the local family, which is enough because GdipCreateFont copies it before the
  // local is destroyed.
  const FontFamily* use = family.IsAvailable() ? &family : FontFamily::GenericSansSerif();
  lastResult = GdipCreateFont(use->nativeFamily, emSize, style, unit, &nativeFont);
}
Font::Font(HDC dc) : nativeFont(nullptr), lastResult(Ok) { lastResult = GdipCreateFontFromDC(dc, &nativeFont); }
Font::~Font() {
  if (nativeFont) GdipDeleteFont(nativeFont);
}
// The status travels with the handle into the new object, so a failed copy is a Font with a null
// handle, not a null pointer.
Font* Font::Clone() const {
  GpFont* clone = nullptr;
  Status s = GdipCloneFont(nativeFont, &clone);
  return new Font(clone, s);
}
// Replaces whatever the target held. The outcome is recorded on this font, not on the family
// object.
Status Font::GetFamily(FontFamily* family) const {
  if (!family) return Keep(lastResult, InvalidParameter);
  if (family->nativeFamily) GdipDeleteFontFamily(family->nativeFamily);
  // Cleared after the release so that a failed call below leaves no pointer to freed memory for
  // the family's destructor.
  family->nativeFamily = nullptr;
  return Keep(lastResult, GdipGetFamily(nativeFont, &family->nativeFamily));
}
// Returns 0 on failure, and only GetLastStatus reveals the reason; the other getters likewise
// return their initial value.
REAL Font::GetSize() const {
  REAL size = 0;
  Keep(lastResult, GdipGetFontSize(nativeFont, &size));
  return size;
}
INT Font::GetStyle() const {
  INT style = 0;
  Keep(lastResult, GdipGetFontStyle(nativeFont, &style));
  return style;
}
Unit Font::GetUnit() const {
  Unit unit = UnitPoint;
  Keep(lastResult, GdipGetFontUnit(nativeFont, &unit));
  return unit;
}
// The height is the line spacing scaled to the given dpi.
REAL Font::GetHeight(REAL dpi) const {
  REAL height = 0;
  Keep(lastResult, GdipGetFontHeightGivenDPI(nativeFont, dpi, &height));
  return height;
}
// The graphics object is not consulted; 96 dpi is assumed.
REAL Font::GetHeight(const Graphics*) const { return GetHeight(96.0f); }
Status Font::GetLastStatus() const { return Take(lastResult); }

StringFormat::StringFormat(INT flags, LANGID language) : nativeFormat(nullptr), lastResult(Ok) {
  lastResult = GdipCreateStringFormat(flags, language, &nativeFormat);
}
// Copies the settings, so the two formats are independent afterwards. A null source gives
// InvalidParameter and no handle.
StringFormat::StringFormat(const StringFormat* format) : nativeFormat(nullptr), lastResult(Ok) {
  lastResult = GdipCloneStringFormat(format ? format->nativeFormat : nullptr, &nativeFormat);
}
StringFormat::~StringFormat() {
  if (nativeFormat) GdipDeleteStringFormat(nativeFormat);
}
// Shared and never freed; changing it would affect all its users, hence the const pointer.
const StringFormat* StringFormat::GenericDefault() {
  static StringFormat* format = new StringFormat(0, 0);
  return format;
}
const StringFormat* StringFormat::GenericTypographic() {
  static StringFormat* format = [] {
    auto* f = new StringFormat(0, 0);
    // The constructor already made a format. It is released first because the next call overwrites
    // the pointer and would leak it.
    GdipDeleteStringFormat(f->nativeFormat);
    f->lastResult = GdipStringFormatGetGenericTypographic(&f->nativeFormat);
    return f;
  }();
  return format;
}
Status StringFormat::SetAlignment(StringAlignment align) {
  return Keep(lastResult, GdipSetStringFormatAlign(nativeFormat, align));
}
// Reports near alignment if the native call fails.
StringAlignment StringFormat::GetAlignment() const {
  StringAlignment a = StringAlignmentNear;
  Keep(lastResult, GdipGetStringFormatAlign(nativeFormat, &a));
  return a;
}
Status StringFormat::SetLineAlignment(StringAlignment align) {
  return Keep(lastResult, GdipSetStringFormatLineAlign(nativeFormat, align));
}
StringAlignment StringFormat::GetLineAlignment() const {
  StringAlignment a = StringAlignmentNear;
  Keep(lastResult, GdipGetStringFormatLineAlign(nativeFormat, &a));
  return a;
}
// Replaces the whole set of flags; to add one, pass the existing flags along with it.
Status StringFormat::SetFormatFlags(INT flags) { return Keep(lastResult, GdipSetStringFormatFlags(nativeFormat, flags)); }
Status StringFormat::SetTrimming(StringTrimming trimming) {
  return Keep(lastResult, GdipSetStringFormatTrimming(nativeFormat, trimming));
}
Status StringFormat::SetHotkeyPrefix(HotkeyPrefix prefix) {
  return Keep(lastResult, GdipSetStringFormatHotkeyPrefix(nativeFormat, prefix));
}
Status StringFormat::GetLastStatus() const { return Take(lastResult); }

Region::Region() : nativeRegion(nullptr), lastResult(Ok) { lastResult = GdipCreateRegion(&nativeRegion); }
Region::Region(const Rect& rect) : nativeRegion(nullptr), lastResult(Ok) {
  lastResult = GdipCreateRegionRectI(&rect, &nativeRegion);
}
Region::Region(const RectF& rect) : nativeRegion(nullptr), lastResult(Ok) {
  lastResult = GdipCreateRegionRect(&rect, &nativeRegion);
}
Region::Region(HRGN hrgn) : nativeRegion(nullptr), lastResult(Ok) {
  lastResult = GdipCreateRegionHrgn(hrgn, &nativeRegion);
}
Region::~Region() {
  if (nativeRegion) GdipDeleteRegion(nativeRegion);
}
// Gives a new object even when the handle cannot be read, so check GetLastStatus before use. The
// caller deletes it.
Region* Region::FromHRGN(HRGN hrgn) { return new Region(hrgn); }
Region* Region::Clone() const {
  auto* r = new Region;
  // The default constructor already created a region, which must go before the clone takes its
  // place. Setting null matters if cloning fails: the destructor would otherwise delete the same
  // region twice.
  GdipDeleteRegion(r->nativeRegion);
  r->nativeRegion = nullptr;
  r->lastResult = GdipCloneRegion(nativeRegion, &r->nativeRegion);
  return r;
}
Status Region::MakeInfinite() { return Keep(lastResult, GdipSetInfinite(nativeRegion)); }
Status Region::MakeEmpty() { return Keep(lastResult, GdipSetEmpty(nativeRegion)); }
Status Region::Intersect(const Rect& rect) {
  return Keep(lastResult, GdipCombineRegionRectI(nativeRegion, &rect, CombineModeIntersect));
}
// A null operand is passed on as null and comes back as InvalidParameter, leaving this region
// unchanged. Union and Exclude below work the same way.
Status Region::Intersect(const Region* region) {
  return Keep(lastResult, GdipCombineRegionRegion(nativeRegion, region ? region->nativeRegion : nullptr,
                                                  CombineModeIntersect));
}
Status Region::Union(const Rect& rect) {
  return Keep(lastResult, GdipCombineRegionRectI(nativeRegion, &rect, CombineModeUnion));
}
Status Region::Union(const Region* region) {
  return Keep(lastResult,
              GdipCombineRegionRegion(nativeRegion, region ? region->nativeRegion : nullptr, CombineModeUnion));
}
Status Region::Exclude(const Rect& rect) {
  return Keep(lastResult, GdipCombineRegionRectI(nativeRegion, &rect, CombineModeExclude));
}
Status Region::Exclude(const Region* region) {
  return Keep(lastResult,
              GdipCombineRegionRegion(nativeRegion, region ? region->nativeRegion : nullptr, CombineModeExclude));
}
Status Region::Xor(const Rect& rect) { return Keep(lastResult, GdipCombineRegionRectI(nativeRegion, &rect, CombineModeXor)); }
// The graphics argument is ignored, so the point is taken in the region's own coordinates. FALSE
// can also mean failure.
BOOL Region::IsVisible(INT x, INT y, const Graphics*) const {
  BOOL result = FALSE;
  Keep(lastResult, GdipIsVisibleRegionPointI(nativeRegion, x, y, nullptr, &result));
  return result;
}
BOOL Region::IsEmpty(const Graphics*) const {
  BOOL result = FALSE;
  Keep(lastResult, GdipIsEmptyRegion(nativeRegion, nullptr, &result));
  return result;
}
// The rectangle is left as it was if the call fails.
Status Region::GetBounds(Rect* rect, const Graphics*) const {
  return Keep(lastResult, GdipGetRegionBoundsI(nativeRegion, nullptr, rect));
}
// Null has two meanings: with an Ok status the region is infinite, otherwise the conversion
// failed. Read GetLastStatus to tell them apart.
HRGN Region::GetHRGN(const Graphics*) const {
  HRGN hrgn = nullptr;
  Keep(lastResult, GdipGetRegionHRgn(nativeRegion, nullptr, &hrgn));
  return hrgn;
}
Status Region::GetLastStatus() const { return Take(lastResult); }

}  // namespace Gdiplus
