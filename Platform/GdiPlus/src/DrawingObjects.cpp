/*
 * Implements brushes, pens, fonts, string formats and regions as small heap objects holding Qt
 * values, behind flat Gdip functions. Create and clone calls give the caller an object to release
 * with the matching delete call, and arguments are checked before the output is filled. Objects
 * copy what they are built from, so a font keeps its own family and a pen its own brush. Font
 * families depend on GDI+ having been started and on the fonts Qt knows. A region is either a
 * painter path or flagged infinite, and the region functions handle the flag separately from the
 * path.
 */
#include <Gdi/GdiBridge.h>
#include <Gdi/QtGuiThread.h>

#include <QFontDatabase>
#include <QLinearGradient>

#include <cwchar>

#include "GpObjects.h"

namespace Gdiplus {
namespace {
// fromRgba keeps the alpha byte, which QColor's constructor from a QRgb would ignore.
QColor Argb(ARGB c) { return QColor::fromRgba(c); }

// Maps common Windows font names to the Liberation fonts. Matching ignores case and outer spaces,
// so " Tahoma " gives Liberation Sans, but a name without a match is returned exactly as it came.
QString Resolve(const QString& name) {
  static const char* sans[] = {"arial", "ms shell dlg", "ms shell dlg 2", "ms sans serif", "microsoft sans serif",
                               "tahoma", "segoe ui", "verdana", "helvetica", "arial black"};
  QString f = name.trimmed().toLower();
  for (const char* s : sans)
    if (f == QLatin1String(s)) return QStringLiteral("Liberation Sans");
  if (f == QLatin1String("times new roman")) return QStringLiteral("Liberation Serif");
  if (f == QLatin1String("courier new")) return QStringLiteral("Liberation Mono");
  return name;
}

// Shared by the named and generic families. The output is null after any failure past the first
// check. The family keeps both names: the requested one to report back and the resolved one for
// Qt.
Status NewFamily(const QString& name, GpFontFamily** family) {
  if (!family) return InvalidParameter;
  *family = nullptr;
  if (!GdiplusStarted()) return GdiplusNotInitialized;
  // Must run before the font database is queried, since that needs a running Qt GUI application.
  QtGuiThread::Ensure();
  QString resolved = Resolve(name);
  if (!QFontDatabase::families().contains(resolved, Qt::CaseInsensitive)) return FontFamilyNotFound;
  *family = new GpFontFamily{name, resolved};
  return Ok;
}

QLinearGradient Gradient(QPointF a, QPointF b, ARGB c1, ARGB c2, WrapMode wrap) {
  QLinearGradient g(a, b);
  g.setColorAt(0, Argb(c1));
  g.setColorAt(1, Argb(c2));
  // Clamp extends the end colours, Tile starts the blend again, and the remaining modes mirror it.
  g.setSpread(wrap == WrapModeClamp ? QGradient::PadSpread
              : wrap == WrapModeTile ? QGradient::RepeatSpread
                                     : QGradient::ReflectSpread);
  return g;
}

// Turns a rectangle and a direction into the two end points of the blend. For a rectangle at 0,0
// of size 100 by 50, forward diagonal runs from (0,0) to (100,50) and backward diagonal from
// (100,0) to (0,50).
Status NewGradient(const RectF& r, ARGB c1, ARGB c2, LinearGradientMode mode, WrapMode wrap, GpLineGradient** brush) {
  if (!brush || r.Width <= 0 || r.Height <= 0) return InvalidParameter;
  QPointF a(r.X, r.Y), b;
  switch (mode) {
    case LinearGradientModeHorizontal: b = QPointF(r.X + r.Width, r.Y); break;
    case LinearGradientModeVertical: b = QPointF(r.X, r.Y + r.Height); break;
    case LinearGradientModeForwardDiagonal: b = QPointF(r.X + r.Width, r.Y + r.Height); break;
    case LinearGradientModeBackwardDiagonal:
      a = QPointF(r.X + r.Width, r.Y);
      b = QPointF(r.X, r.Y + r.Height);
      break;
    default: return InvalidParameter;
  }
  auto* out = new GpLineGradient;
  out->brush = QBrush(Gradient(a, b, c1, c2, wrap));
  *brush = out;
  return Ok;
}

// Works out the new path, with a as the current region and b as the operand. An infinite a has no
// usable outline, so intersecting with it yields b, and a union with it stays infinite.
QPainterPath Combine(const QPainterPath& a, const QPainterPath& b, CombineMode mode, bool aInfinite, bool* infinite) {
  *infinite = false;
  switch (mode) {
    case CombineModeReplace: return b;
    case CombineModeIntersect: return aInfinite ? b : a.intersected(b);
    case CombineModeUnion:
      if (aInfinite) *infinite = true;
      return aInfinite ? a : a.united(b);
    // Everything covered by either minus what both cover: spans 0 to 10 and 5 to 15 leave 0 to 5
    // and 10 to 15. CombinePath turns away an infinite region before this case.
    case CombineModeXor: return a.united(b).subtracted(a.intersected(b));
    case CombineModeExclude: return a.subtracted(b);
    case CombineModeComplement: return b.subtracted(a);
    default: return a;
  }
}

// Common end of the region combine calls. It settles infinite operands first, because their path
// says nothing about their extent, and leaves ordinary shapes to Combine.
Status CombinePath(GpRegion* region, const QPainterPath& other, bool otherInfinite, CombineMode mode) {
  if (!region || mode < CombineModeReplace || mode > CombineModeComplement) return InvalidParameter;
  if (otherInfinite) {
    if (mode == CombineModeReplace || mode == CombineModeUnion) {
      region->infinite = true;
      // The flag alone describes an infinite region, so the old outline is dropped.
      region->path = QPainterPath();
      return Ok;
    }
    // Intersecting with everything leaves the region as it is.
    if (mode == CombineModeIntersect) return Ok;
  }
  // "Everything except a shape" cannot be expressed by a finite path plus a flag, so the request
  // is refused and the region stays unchanged.
  if (region->infinite && (mode == CombineModeExclude || mode == CombineModeXor)) return NotImplemented;
  bool infinite = false;
  // The result goes to a local flag because Combine still needs the old one as input.
  region->path = Combine(region->path, other, mode, region->infinite, &infinite);
  region->infinite = infinite;
  return Ok;
}
}  // namespace

// Builds the Qt pen on demand from the stored values. Widths below 1 are drawn as 1, so 0.5 and 0
// look alike, yet the stored width is kept. Cap and join are set because Qt's defaults, square and
// bevel, differ from the flat and mitred lines of GDI+.
QPen GpPen::ToQPen() const {
  QPen pen(brush, width < 1 ? 1 : width);
  pen.setCapStyle(Qt::FlatCap);
  pen.setJoinStyle(Qt::MiterJoin);
  switch (dash) {
    case DashStyleDash: pen.setStyle(Qt::DashLine); break;
    case DashStyleDot: pen.setStyle(Qt::DotLine); break;
    case DashStyleDashDot: pen.setStyle(Qt::DashDotLine); break;
    case DashStyleDashDotDot: pen.setStyle(Qt::DashDotDotLine); break;
    // Solid needs no case, as a new QPen made from a brush is already solid.
    default: break;
  }
  return pen;
}

// Converts the size at a fixed 96 dpi: 12 points give 16 pixels, 25.4 millimetres give 96, and 300
// document units give 96. Other units are taken as pixels already.
REAL GpFont::PixelSize() const {
  switch (unit) {
    case UnitPoint: return size * 96.0f / 72.0f;
    case UnitInch: return size * 96.0f;
    case UnitMillimeter: return size * 96.0f / 25.4f;
    case UnitDocument: return size * 96.0f / 300.0f;
    default: return size;
  }
}

QFont GpFont::ToQFont() const {
  QFont f(family.resolved);
  // Qt accepts only whole, positive pixel sizes. 10 points is 13.33 pixels and becomes 13; a size
  // that would round to 0 becomes 1.
  f.setPixelSize(std::max(1, static_cast<int>(std::lround(PixelSize()))));
  f.setBold(style & FontStyleBold);
  f.setItalic(style & FontStyleItalic);
  f.setUnderline(style & FontStyleUnderline);
  f.setStrikeOut(style & FontStyleStrikeout);
  // Resolve maps this name to Liberation Sans, which loses the heavy look, so the weight restores
  // it. It must follow setBold, which sets the weight too.
  if (family.name.compare(QLatin1String("Arial Black"), Qt::CaseInsensitive) == 0) f.setWeight(QFont::Black);
  return f;
}

namespace DllExports {
extern "C" {
// The caller owns the brush and releases it with GdipDeleteBrush.
Status WINAPI GdipCreateSolidFill(ARGB color, GpSolidFill** brush) {
  if (!brush) return InvalidParameter;
  auto* out = new GpSolidFill;
  out->brush = QBrush(Argb(color));
  *brush = out;
  return Ok;
}
Status WINAPI GdipGetSolidFillColor(GpSolidFill* brush, ARGB* color) {
  if (!brush || !color) return InvalidParameter;
  *color = brush->brush.color().rgba();
  return Ok;
}
Status WINAPI GdipSetSolidFillColor(GpSolidFill* brush, ARGB color) {
  if (!brush) return InvalidParameter;
  // Pens created from this brush keep the old colour, since they hold a copy.
  brush->brush = QBrush(Argb(color));
  return Ok;
}
// The wrap mode isn't range-checked: a value other than Clamp or Tile mirrors the blend.
Status WINAPI GdipCreateLineBrush(const PointF* p1, const PointF* p2, ARGB c1, ARGB c2, WrapMode wrap,
                                  GpLineGradient** brush) {
  if (!p1 || !p2 || !brush) return InvalidParameter;
  auto* out = new GpLineGradient;
  out->brush = QBrush(Gradient(QPointF(p1->X, p1->Y), QPointF(p2->X, p2->Y), c1, c2, wrap));
  *brush = out;
  return Ok;
}
// Converts the points to floating point and forwards; the brush pointer is checked by the function
// it calls.
Status WINAPI GdipCreateLineBrushI(const Point* p1, const Point* p2, ARGB c1, ARGB c2, WrapMode wrap,
                                   GpLineGradient** brush) {
  if (!p1 || !p2) return InvalidParameter;
  PointF a(static_cast<REAL>(p1->X), static_cast<REAL>(p1->Y)), b(static_cast<REAL>(p2->X), static_cast<REAL>(p2->Y));
  return GdipCreateLineBrush(&a, &b, c1, c2, wrap, brush);
}
Status WINAPI GdipCreateLineBrushFromRect(const RectF* rect, ARGB c1, ARGB c2, LinearGradientMode mode, WrapMode wrap,
                                          GpLineGradient** brush) {
  if (!rect) return InvalidParameter;
  return NewGradient(*rect, c1, c2, mode, wrap, brush);
}
// Only the rectangle is checked here; size, mode and the output pointer are checked in
// NewGradient.
Status WINAPI GdipCreateLineBrushFromRectI(const Rect* rect, ARGB c1, ARGB c2, LinearGradientMode mode,
                                           WrapMode wrap, GpLineGradient** brush) {
  if (!rect) return InvalidParameter;
  RectF r(static_cast<REAL>(rect->X), static_cast<REAL>(rect->Y), static_cast<REAL>(rect->Width),
          static_cast<REAL>(rect->Height));
  return NewGradient(r, c1, c2, mode, wrap, brush);
}
Status WINAPI GdipCloneBrush(GpBrush* brush, GpBrush** clone) {
  if (!brush || !clone) return InvalidParameter;
  // The copy must have the same concrete type, because later calls cast the handle to it. What
  // isn't a line gradient is copied as a solid fill, so a new brush kind needs its own branch
  // here.
  GpBrush* out = dynamic_cast<GpLineGradient*>(brush) ? static_cast<GpBrush*>(new GpLineGradient)
                                                       : static_cast<GpBrush*>(new GpSolidFill);
  out->brush = brush->brush;
  *clone = out;
  return Ok;
}
// Deletes through the base type, which requires GpBrush to have a virtual destructor for its
// derived brushes.
Status WINAPI GdipDeleteBrush(GpBrush* brush) {
  if (!brush) return InvalidParameter;
  delete brush;
  return Ok;
}

// Accepts world and pixel units only. Width 0 is valid and is drawn one pixel wide by ToQPen.
Status WINAPI GdipCreatePen1(ARGB color, REAL width, Unit unit, GpPen** pen) {
  if (!pen || width < 0 || (unit != UnitWorld && unit != UnitPixel)) return InvalidParameter;
  *pen = new GpPen{QBrush(Argb(color)), width, DashStyleSolid};
  return Ok;
}
// Copies the brush, gradients included, so the pen doesn't depend on the original's lifetime.
Status WINAPI GdipCreatePen2(GpBrush* brush, REAL width, Unit unit, GpPen** pen) {
  if (!brush || !pen || width < 0 || (unit != UnitWorld && unit != UnitPixel)) return InvalidParameter;
  *pen = new GpPen{brush->brush, width, DashStyleSolid};
  return Ok;
}
Status WINAPI GdipDeletePen(GpPen* pen) {
  if (!pen) return InvalidParameter;
  delete pen;
  return Ok;
}
// Accepts the built-in patterns only; a custom dash style lies outside the range.
Status WINAPI GdipSetPenDashStyle(GpPen* pen, DashStyle style) {
  if (!pen || style < DashStyleSolid || style > DashStyleDashDotDot) return InvalidParameter;
  pen->dash = style;
  return Ok;
}
// Replaces the pen's brush, so a pen made from a gradient becomes a solid one.
Status WINAPI GdipSetPenColor(GpPen* pen, ARGB color) {
  if (!pen) return InvalidParameter;
  pen->brush = QBrush(Argb(color));
  return Ok;
}
Status WINAPI GdipSetPenWidth(GpPen* pen, REAL width) {
  if (!pen || width < 0) return InvalidParameter;
  pen->width = width;
  return Ok;
}

// The font collection is ignored; names are looked up among the fonts known to Qt.
Status WINAPI GdipCreateFontFamilyFromName(const WCHAR* name, GpFontCollection*, GpFontFamily** family) {
  if (!name) return InvalidParameter;
  return NewFamily(QString::fromWCharArray(name), family);
}
// Uses a Windows name so that GdipGetFamilyName reports it, while Resolve picks the font actually
// drawn. The lookup can still fail if that font isn't installed, and the same goes for the serif
// and monospace versions.
Status WINAPI GdipGetGenericFontFamilySansSerif(GpFontFamily** family) {
  return NewFamily(QStringLiteral("Microsoft Sans Serif"), family);
}
Status WINAPI GdipGetGenericFontFamilySerif(GpFontFamily** family) {
  return NewFamily(QStringLiteral("Times New Roman"), family);
}
Status WINAPI GdipGetGenericFontFamilyMonospace(GpFontFamily** family) {
  return NewFamily(QStringLiteral("Courier New"), family);
}
Status WINAPI GdipCloneFontFamily(GpFontFamily* family, GpFontFamily** clone) {
  if (!family || !clone) return InvalidParameter;
  *clone = new GpFontFamily(*family);
  return Ok;
}
Status WINAPI GdipDeleteFontFamily(GpFontFamily* family) {
  if (!family) return InvalidParameter;
  delete family;
  return Ok;
}
// Returns the name as requested, not the substitute. It is cut to LF_FACESIZE - 1 characters to
// leave room for the terminator, and wcsncpy fills the rest of the buffer with zeros.
Status WINAPI GdipGetFamilyName(const GpFontFamily* family, WCHAR name[LF_FACESIZE], LANGID) {
  if (!family || !name) return InvalidParameter;
  std::wstring text = family->name.left(LF_FACESIZE - 1).toStdWString();
  std::wcsncpy(name, text.c_str(), LF_FACESIZE);
  name[LF_FACESIZE - 1] = 0;
  return Ok;
}
// The family is stored by value, so the caller may delete it at once. Sizes must be above zero,
// and the unit is kept as given until PixelSize converts it.
Status WINAPI GdipCreateFont(const GpFontFamily* family, REAL emSize, INT style, Unit unit, GpFont** font) {
  if (!family || !font || emSize <= 0 || unit == UnitDisplay) return InvalidParameter;
  *font = new GpFont{*family, emSize, style, unit};
  return Ok;
}
// Rebuilds the font currently selected in the device context as a pixel-sized GpFont.
Status WINAPI GdipCreateFontFromDC(HDC dc, GpFont** font) {
  if (!dc || !font) return InvalidParameter;
  LOGFONTW log{};
  if (!GetObjectW(GetCurrentObject(dc, OBJ_FONT), sizeof(log), &log)) return InvalidParameter;
  GpFontFamily* family = nullptr;
  Status status = NewFamily(QString::fromWCharArray(log.lfFaceName), &family);
  // An unknown face name falls back to sans-serif. If GDI+ isn't started, both attempts fail and
  // that status is returned.
  if (status != Ok) status = GdipGetGenericFontFamilySansSerif(&family);
  if (status != Ok) return status;
  // GDI gives the character height as a negative number, so -16 becomes 16. A positive height is
  // used as it stands, and 0, which asks GDI for a default, becomes 11.
  REAL size = static_cast<REAL>(log.lfHeight < 0 ? -log.lfHeight : (log.lfHeight ? log.lfHeight : 11));
  // Weights from FW_BOLD upwards count as bold; a semi-bold font comes out regular.
  INT style = (log.lfWeight >= FW_BOLD ? FontStyleBold : 0) | (log.lfItalic ? FontStyleItalic : 0) |
              (log.lfUnderline ? FontStyleUnderline : 0) | (log.lfStrikeOut ? FontStyleStrikeout : 0);
  *font = new GpFont{*family, size, style, UnitPixel};
  // The font has its own copy, so the temporary family is released here.
  delete family;
  return Ok;
}
Status WINAPI GdipCloneFont(GpFont* font, GpFont** clone) {
  if (!font || !clone) return InvalidParameter;
  *clone = new GpFont(*font);
  return Ok;
}
Status WINAPI GdipDeleteFont(GpFont* font) {
  if (!font) return InvalidParameter;
  delete font;
  return Ok;
}
// Returns a separate copy that the caller must delete; it stays valid after the font is gone.
Status WINAPI GdipGetFamily(GpFont* font, GpFontFamily** family) {
  if (!font || !family) return InvalidParameter;
  *family = new GpFontFamily(font->family);
  return Ok;
}
Status WINAPI GdipGetFontSize(GpFont* font, REAL* size) {
  if (!font || !size) return InvalidParameter;
  *size = font->size;
  return Ok;
}
Status WINAPI GdipGetFontStyle(GpFont* font, INT* style) {
  if (!font || !style) return InvalidParameter;
  *style = font->style;
  return Ok;
}
Status WINAPI GdipGetFontUnit(GpFont* font, Unit* unit) {
  if (!font || !unit) return InvalidParameter;
  *unit = font->unit;
  return Ok;
}
// ToQFont sizes the font for 96 dpi, so the spacing is scaled from there: 18 at 96 dpi becomes 36
// at 192.
Status WINAPI GdipGetFontHeightGivenDPI(const GpFont* font, REAL dpi, REAL* height) {
  if (!font || !height) return InvalidParameter;
  QFontMetricsF m(font->ToQFont());
  *height = static_cast<REAL>(m.lineSpacing() * dpi / 96.0);
  return Ok;
}

// The language argument is ignored.
Status WINAPI GdipCreateStringFormat(INT flags, LANGID, GpStringFormat** format) {
  if (!format) return InvalidParameter;
  *format = new GpStringFormat;
  (*format)->flags = flags;
  return Ok;
}
Status WINAPI GdipStringFormatGetGenericDefault(GpStringFormat** format) { return GdipCreateStringFormat(0, 0, format); }
Status WINAPI GdipStringFormatGetGenericTypographic(GpStringFormat** format) {
  Status status = GdipCreateStringFormat(StringFormatFlagsNoFitBlackBox | StringFormatFlagsLineLimit |
                                             StringFormatFlagsNoClip, 0, format);
  // The extra settings are applied only on success, since otherwise there is no format to write
  // to.
  if (status == Ok) {
    (*format)->typographic = true;
    (*format)->trimming = StringTrimmingNone;
  }
  return status;
}
Status WINAPI GdipCloneStringFormat(const GpStringFormat* format, GpStringFormat** clone) {
  if (!format || !clone) return InvalidParameter;
  *clone = new GpStringFormat(*format);
  return Ok;
}
Status WINAPI GdipDeleteStringFormat(GpStringFormat* format) {
  if (!format) return InvalidParameter;
  delete format;
  return Ok;
}
// Values outside near, center and far are refused and the old setting stays; the other
// range-checked setters below behave alike.
Status WINAPI GdipSetStringFormatAlign(GpStringFormat* format, StringAlignment align) {
  if (!format || align < StringAlignmentNear || align > StringAlignmentFar) return InvalidParameter;
  format->align = align;
  return Ok;
}
Status WINAPI GdipGetStringFormatAlign(GpStringFormat* format, StringAlignment* align) {
  if (!format || !align) return InvalidParameter;
  *align = format->align;
  return Ok;
}
Status WINAPI GdipSetStringFormatLineAlign(GpStringFormat* format, StringAlignment align) {
  if (!format || align < StringAlignmentNear || align > StringAlignmentFar) return InvalidParameter;
  format->lineAlign = align;
  return Ok;
}
Status WINAPI GdipGetStringFormatLineAlign(GpStringFormat* format, StringAlignment* align) {
  if (!format || !align) return InvalidParameter;
  *align = format->lineAlign;
  return Ok;
}
// Overwrites all flags and accepts any bits without checking them.
Status WINAPI GdipSetStringFormatFlags(GpStringFormat* format, INT flags) {
  if (!format) return InvalidParameter;
  format->flags = flags;
  return Ok;
}
Status WINAPI GdipSetStringFormatTrimming(GpStringFormat* format, StringTrimming trimming) {
  if (!format || trimming < StringTrimmingNone || trimming > StringTrimmingEllipsisPath) return InvalidParameter;
  format->trimming = trimming;
  return Ok;
}
// Takes a plain integer, so the range check is what keeps unknown prefix modes out.
Status WINAPI GdipSetStringFormatHotkeyPrefix(GpStringFormat* format, INT prefix) {
  if (!format || prefix < HotkeyPrefixNone || prefix > HotkeyPrefixHide) return InvalidParameter;
  format->hotkeyPrefix = prefix;
  return Ok;
}

Status WINAPI GdipCreateRegion(GpRegion** region) {
  if (!region) return InvalidParameter;
  *region = new GpRegion;
  return Ok;
}
// The infinite flag has to be cleared, or the hit test and bounds would ignore the rectangle.
Status WINAPI GdipCreateRegionRect(const RectF* rect, GpRegion** region) {
  if (!rect || !region) return InvalidParameter;
  *region = new GpRegion;
  (*region)->infinite = false;
  (*region)->path.addRect(QRectF(rect->X, rect->Y, rect->Width, rect->Height));
  return Ok;
}
Status WINAPI GdipCreateRegionRectI(const Rect* rect, GpRegion** region) {
  if (!rect) return InvalidParameter;
  RectF r(static_cast<REAL>(rect->X), static_cast<REAL>(rect->Y), static_cast<REAL>(rect->Width),
          static_cast<REAL>(rect->Height));
  return GdipCreateRegionRect(&r, region);
}
Status WINAPI GdipCreateRegionHrgn(HRGN hrgn, GpRegion** region) {
  if (!region) return InvalidParameter;
  bool ok = false;
  QRegion pixels = GdiRegion(hrgn, &ok);
  // Checked before anything is allocated, so a handle that cannot be read leaves the output
  // untouched.
  if (!ok) return InvalidParameter;
  *region = new GpRegion;
  (*region)->infinite = false;
  (*region)->path.addRegion(pixels);
  return Ok;
}
Status WINAPI GdipCloneRegion(GpRegion* region, GpRegion** clone) {
  if (!region || !clone) return InvalidParameter;
  *clone = new GpRegion(*region);
  return Ok;
}
Status WINAPI GdipDeleteRegion(GpRegion* region) {
  if (!region) return InvalidParameter;
  delete region;
  return Ok;
}
// Infinite and empty both have an empty path; only the flag tells them apart.
Status WINAPI GdipSetInfinite(GpRegion* region) {
  if (!region) return InvalidParameter;
  region->infinite = true;
  region->path = QPainterPath();
  return Ok;
}
Status WINAPI GdipSetEmpty(GpRegion* region) {
  if (!region) return InvalidParameter;
  region->infinite = false;
  region->path = QPainterPath();
  return Ok;
}
// A null region or an invalid mode is caught in CombinePath.
Status WINAPI GdipCombineRegionRect(GpRegion* region, const RectF* rect, CombineMode mode) {
  if (!rect) return InvalidParameter;
  QPainterPath p;
  p.addRect(QRectF(rect->X, rect->Y, rect->Width, rect->Height));
  return CombinePath(region, p, false, mode);
}
Status WINAPI GdipCombineRegionRectI(GpRegion* region, const Rect* rect, CombineMode mode) {
  if (!rect) return InvalidParameter;
  RectF r(static_cast<REAL>(rect->X), static_cast<REAL>(rect->Y), static_cast<REAL>(rect->Width),
          static_cast<REAL>(rect->Height));
  return GdipCombineRegionRect(region, &r, mode);
}
// Both arguments may be the same region, as Combine builds its result before it is stored.
Status WINAPI GdipCombineRegionRegion(GpRegion* region, GpRegion* other, CombineMode mode) {
  if (!other) return InvalidParameter;
  return CombinePath(region, other->path, other->infinite, mode);
}
// Tests the centre of the pixel, which keeps edges unambiguous: for a rectangle from 0 to 10, x =
// 9 tests 9.5 and is inside, x = 10 tests 10.5 and is outside.
Status WINAPI GdipIsVisibleRegionPointI(GpRegion* region, INT x, INT y, GpGraphics*, BOOL* result) {
  if (!region || !result) return InvalidParameter;
  *result = region->infinite || region->path.contains(QPointF(x + 0.5, y + 0.5));
  return Ok;
}
// A path whose bounds have no width or no height counts as empty, even if it contains points.
Status WINAPI GdipIsEmptyRegion(GpRegion* region, GpGraphics*, BOOL* result) {
  if (!region || !result) return InvalidParameter;
  *result = !region->infinite && region->path.boundingRect().isEmpty();
  return Ok;
}
Status WINAPI GdipGetRegionBoundsI(GpRegion* region, GpGraphics*, Rect* rect) {
  if (!region || !rect) return InvalidParameter;
  // An infinite region reports a fixed rectangle centred on the origin, reaching 4194304 in each
  // direction.
  if (region->infinite) {
    *rect = Rect(-4194304, -4194304, 8388608, 8388608);
    return Ok;
  }
  // Rounds outwards so that no part is cut off: 0.5 to 9.5 becomes 0 to 10.
  QRect r = region->path.boundingRect().toAlignedRect();
  *rect = Rect(r.x(), r.y(), r.width(), r.height());
  return Ok;
}
// Flattens the path to a single polygon with whole-number corners, so curves become line segments
// and fractional edges are rounded. Callers must check the status as well as the handle, because
// null with Ok stands for an infinite region.
Status WINAPI GdipGetRegionHRgn(GpRegion* region, GpGraphics*, HRGN* hrgn) {
  if (!region || !hrgn) return InvalidParameter;
  if (region->infinite) {
    *hrgn = nullptr;  // an infinite region has no GDI form
    return Ok;
  }
  *hrgn = GdiCreateRegion(QRegion(region->path.toFillPolygon().toPolygon()));
  return *hrgn ? Ok : OutOfMemory;
}
}
}  // namespace DllExports
}  // namespace Gdiplus
