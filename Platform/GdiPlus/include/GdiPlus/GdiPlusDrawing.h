// GDI+ drawing objects: brushes, pens, font families, fonts, string formats and regions (flat API and classes).
#pragma once

#include <GdiPlus/GdiPlusFlat.h>

namespace Gdiplus {

class GpBrush;
class GpSolidFill;
class GpLineGradient;
class GpPen;
class GpFontFamily;
class GpFont;
class GpStringFormat;
class GpRegion;
class GpFontCollection;

// Bits that can be combined: BoldItalic is 1 | 2 = 3, and bold with underline is 1 | 4 = 5, which
// has no name here. That is why the font calls pass the style as a plain INT. Test a single style
// with a mask, not with ==.
enum FontStyle { FontStyleRegular = 0, FontStyleBold = 1, FontStyleItalic = 2, FontStyleBoldItalic = 3,
                 FontStyleUnderline = 4, FontStyleStrikeout = 8 };
// Near and Far follow the reading direction, so Near is the left edge for left-to-right text and
// the right edge for right-to-left text.
enum StringAlignment { StringAlignmentNear = 0, StringAlignmentCenter = 1, StringAlignmentFar = 2 };
// Independent bits, passed together as an INT: NoWrap | NoClip is 0x1000 | 0x4000 = 0x5000.
enum StringFormatFlags {
  StringFormatFlagsDirectionRightToLeft = 0x0001,
  StringFormatFlagsDirectionVertical = 0x0002,
  StringFormatFlagsNoFitBlackBox = 0x0004,
  StringFormatFlagsDisplayFormatControl = 0x0020,
  StringFormatFlagsNoFontFallback = 0x0400,
  StringFormatFlagsMeasureTrailingSpaces = 0x0800,
  StringFormatFlagsNoWrap = 0x1000,
  StringFormatFlagsLineLimit = 0x2000,
  StringFormatFlagsNoClip = 0x4000
};
// Exclusive choices, not bits: 3 means EllipsisCharacter, not Character combined with Word.
enum StringTrimming { StringTrimmingNone = 0, StringTrimmingCharacter = 1, StringTrimmingWord = 2,
                      StringTrimmingEllipsisCharacter = 3, StringTrimmingEllipsisWord = 4,
                      StringTrimmingEllipsisPath = 5 };
// Show underlines the character after an ampersand; Hide drops the ampersand without underlining.
// The setter takes an INT, so the compiler does not check that a value comes from this enum.
enum HotkeyPrefix { HotkeyPrefixNone = 0, HotkeyPrefixShow = 1, HotkeyPrefixHide = 2 };
// Needed only where a gradient is built from a rectangle; the variants built from two points get
// their direction from the points.
enum LinearGradientMode { LinearGradientModeHorizontal = 0, LinearGradientModeVertical = 1,
                          LinearGradientModeForwardDiagonal = 2, LinearGradientModeBackwardDiagonal = 3 };
// The two flips behave like bits, so FlipXY is 1 | 2 = 3, but Clamp is a separate choice with the
// value 4.
enum WrapMode { WrapModeTile = 0, WrapModeTileFlipX = 1, WrapModeTileFlipY = 2, WrapModeTileFlipXY = 3,
                WrapModeClamp = 4 };
enum DashStyle { DashStyleSolid = 0, DashStyleDash = 1, DashStyleDot = 2, DashStyleDashDot = 3,
                 DashStyleDashDotDot = 4, DashStyleCustom = 5 };
enum PenAlignment { PenAlignmentCenter = 0, PenAlignmentInset = 1 };
enum TextRenderingHint { TextRenderingHintSystemDefault = 0, TextRenderingHintSingleBitPerPixelGridFit = 1,
                         TextRenderingHintSingleBitPerPixel = 2, TextRenderingHintAntiAliasGridFit = 3,
                         TextRenderingHintAntiAlias = 4, TextRenderingHintClearTypeGridFit = 5 };

namespace DllExports {
extern "C" {
// Returns a GpSolidFill, while clone, delete and fill calls take a GpBrush. With only forward
// declarations in view the compiler knows no relation between the two, so a caller has to cast the
// pointer.
Status WINAPI GdipCreateSolidFill(ARGB color, GpSolidFill** brush);
Status WINAPI GdipGetSolidFillColor(GpSolidFill* brush, ARGB* color);
Status WINAPI GdipSetSolidFillColor(GpSolidFill* brush, ARGB color);
// The gradient starts with c1 at p1 and ends with c2 at p2; wrap governs what is painted outside
// that span.
Status WINAPI GdipCreateLineBrush(const PointF* p1, const PointF* p2, ARGB c1, ARGB c2, WrapMode wrap,
                                  GpLineGradient** brush);
Status WINAPI GdipCreateLineBrushI(const Point* p1, const Point* p2, ARGB c1, ARGB c2, WrapMode wrap,
                                   GpLineGradient** brush);
// Here mode supplies the direction: Horizontal goes from c1 at the left edge of rect to c2 at its
// right edge.
Status WINAPI GdipCreateLineBrushFromRect(const RectF* rect, ARGB c1, ARGB c2, LinearGradientMode mode, WrapMode wrap,
                                          GpLineGradient** brush);
Status WINAPI GdipCreateLineBrushFromRectI(const Rect* rect, ARGB c1, ARGB c2, LinearGradientMode mode,
                                           WrapMode wrap, GpLineGradient** brush);
// The clone is an object of its own and needs its own GdipDeleteBrush.
Status WINAPI GdipCloneBrush(GpBrush* brush, GpBrush** clone);
Status WINAPI GdipDeleteBrush(GpBrush* brush);

// The width is counted in unit: 1 is one pixel with UnitPixel but a whole inch with UnitInch.
Status WINAPI GdipCreatePen1(ARGB color, REAL width, Unit unit, GpPen** pen);
Status WINAPI GdipCreatePen2(GpBrush* brush, REAL width, Unit unit, GpPen** pen);
Status WINAPI GdipDeletePen(GpPen* pen);
Status WINAPI GdipSetPenDashStyle(GpPen* pen, DashStyle style);
Status WINAPI GdipSetPenColor(GpPen* pen, ARGB color);
Status WINAPI GdipSetPenWidth(GpPen* pen, REAL width);

// "Arial" and the other Windows sans-serif names resolve to Liberation Sans; unknown names fail.
Status WINAPI GdipCreateFontFamilyFromName(const WCHAR* name, GpFontCollection* collection, GpFontFamily** family);
// The generic families are asked for without a name, which makes them usable as a fallback when
// the lookup by name fails.
Status WINAPI GdipGetGenericFontFamilySansSerif(GpFontFamily** family);
Status WINAPI GdipGetGenericFontFamilySerif(GpFontFamily** family);
Status WINAPI GdipGetGenericFontFamilyMonospace(GpFontFamily** family);
Status WINAPI GdipCloneFontFamily(GpFontFamily* family, GpFontFamily** clone);
Status WINAPI GdipDeleteFontFamily(GpFontFamily* family);
// An array parameter is really a pointer, so the compiler does not check its length. The caller
// must supply room for LF_FACESIZE WCHARs, terminator included.
Status WINAPI GdipGetFamilyName(const GpFontFamily* family, WCHAR name[LF_FACESIZE], LANGID language);
// The em size is counted in unit, and style takes any combination of FontStyle bits.
Status WINAPI GdipCreateFont(const GpFontFamily* family, REAL emSize, INT style, Unit unit, GpFont** font);
// Builds the font from the one currently selected into dc, so select the wanted HFONT first.
Status WINAPI GdipCreateFontFromDC(HDC dc, GpFont** font);
Status WINAPI GdipCloneFont(GpFont* font, GpFont** clone);
Status WINAPI GdipDeleteFont(GpFont* font);
// The family handed out is released by the caller with GdipDeleteFontFamily, separately from the
// font.
Status WINAPI GdipGetFamily(GpFont* font, GpFontFamily** family);
Status WINAPI GdipGetFontSize(GpFont* font, REAL* size);
Status WINAPI GdipGetFontStyle(GpFont* font, INT* style);
Status WINAPI GdipGetFontUnit(GpFont* font, Unit* unit);
// A font sized in physical units has no pixel height until a resolution is known: an em of 12
// points is 12 * 96 / 72 = 16 pixels at 96 dpi and 32 at 192 dpi. The result is the line spacing,
// not the em size.
Status WINAPI GdipGetFontHeightGivenDPI(const GpFont* font, REAL dpi, REAL* height);

Status WINAPI GdipCreateStringFormat(INT flags, LANGID language, GpStringFormat** format);
Status WINAPI GdipStringFormatGetGenericDefault(GpStringFormat** format);
Status WINAPI GdipStringFormatGetGenericTypographic(GpStringFormat** format);
Status WINAPI GdipCloneStringFormat(const GpStringFormat* format, GpStringFormat** clone);
Status WINAPI GdipDeleteStringFormat(GpStringFormat* format);
// Places text along the reading direction; GdipSetStringFormatLineAlign places the block of lines
// across it. For ordinary horizontal text that means horizontal and vertical, and
// DirectionVertical swaps the two.
Status WINAPI GdipSetStringFormatAlign(GpStringFormat* format, StringAlignment align);
Status WINAPI GdipGetStringFormatAlign(GpStringFormat* format, StringAlignment* align);
Status WINAPI GdipSetStringFormatLineAlign(GpStringFormat* format, StringAlignment align);
Status WINAPI GdipGetStringFormatLineAlign(GpStringFormat* format, StringAlignment* align);
// Replaces the whole set of flags. No getter for them is declared here, so a caller that wants to
// add one bit must remember the others and pass them all.
Status WINAPI GdipSetStringFormatFlags(GpStringFormat* format, INT flags);
Status WINAPI GdipSetStringFormatTrimming(GpStringFormat* format, StringTrimming trimming);
Status WINAPI GdipSetStringFormatHotkeyPrefix(GpStringFormat* format, INT prefix);

// A new region is infinite, not empty. Call GdipSetEmpty before collecting rectangles with
// CombineModeUnion, because a union with the whole plane stays the whole plane.
Status WINAPI GdipCreateRegion(GpRegion** region);
Status WINAPI GdipCreateRegionRect(const RectF* rect, GpRegion** region);
Status WINAPI GdipCreateRegionRectI(const Rect* rect, GpRegion** region);
Status WINAPI GdipCreateRegionHrgn(HRGN hrgn, GpRegion** region);
Status WINAPI GdipCloneRegion(GpRegion* region, GpRegion** clone);
Status WINAPI GdipDeleteRegion(GpRegion* region);
Status WINAPI GdipSetInfinite(GpRegion* region);
Status WINAPI GdipSetEmpty(GpRegion* region);
// The region is both the left operand and the place where the result goes, which matters for
// Exclude and Complement, where the order of operands counts.
Status WINAPI GdipCombineRegionRectI(GpRegion* region, const Rect* rect, CombineMode mode);
Status WINAPI GdipCombineRegionRect(GpRegion* region, const RectF* rect, CombineMode mode);
Status WINAPI GdipCombineRegionRegion(GpRegion* region, GpRegion* other, CombineMode mode);
// The answer is in result; the Status tells only whether the test could be made, so Ok does not
// mean that the point is inside.
Status WINAPI GdipIsVisibleRegionPointI(GpRegion* region, INT x, INT y, GpGraphics* graphics, BOOL* result);
Status WINAPI GdipIsEmptyRegion(GpRegion* region, GpGraphics* graphics, BOOL* result);
// The region is kept in world coordinates, so the graphics is needed to turn it into device
// bounds.
Status WINAPI GdipGetRegionBoundsI(GpRegion* region, GpGraphics* graphics, Rect* rect);
// The HRGN is a new GDI object that the caller frees with DeleteObject.
Status WINAPI GdipGetRegionHRgn(GpRegion* region, GpGraphics* graphics, HRGN* hrgn);

// Graphics on device contexts and windows, and drawing.
Status WINAPI GdipCreateFromHDC(HDC dc, GpGraphics** graphics);
Status WINAPI GdipCreateFromHWND(HWND hwnd, GpGraphics** graphics);
// Every HDC obtained here has to go back through GdipReleaseDC. The graphics counts as busy in
// between, so do not draw through it until then.
Status WINAPI GdipGetDC(GpGraphics* graphics, HDC* dc);
Status WINAPI GdipReleaseDC(GpGraphics* graphics, HDC dc);
Status WINAPI GdipSetTextRenderingHint(GpGraphics* graphics, TextRenderingHint hint);
Status WINAPI GdipGetTextRenderingHint(GpGraphics* graphics, TextRenderingHint* hint);
Status WINAPI GdipFillRectangle(GpGraphics* graphics, GpBrush* brush, REAL x, REAL y, REAL width, REAL height);
Status WINAPI GdipFillRectangleI(GpGraphics* graphics, GpBrush* brush, INT x, INT y, INT width, INT height);
Status WINAPI GdipDrawRectangle(GpGraphics* graphics, GpPen* pen, REAL x, REAL y, REAL width, REAL height);
// Width and height are distances between the outlines: x 10 with width 5 and a one-pixel pen
// touches columns 10 to 15, six in all, while the matching fill covers 10 to 14.
Status WINAPI GdipDrawRectangleI(GpGraphics* graphics, GpPen* pen, INT x, INT y, INT width, INT height);
Status WINAPI GdipFillEllipse(GpGraphics* graphics, GpBrush* brush, REAL x, REAL y, REAL width, REAL height);
Status WINAPI GdipFillEllipseI(GpGraphics* graphics, GpBrush* brush, INT x, INT y, INT width, INT height);
Status WINAPI GdipDrawEllipse(GpGraphics* graphics, GpPen* pen, REAL x, REAL y, REAL width, REAL height);
Status WINAPI GdipDrawEllipseI(GpGraphics* graphics, GpPen* pen, INT x, INT y, INT width, INT height);
Status WINAPI GdipDrawLine(GpGraphics* graphics, GpPen* pen, REAL x1, REAL y1, REAL x2, REAL y2);
Status WINAPI GdipDrawLineI(GpGraphics* graphics, GpPen* pen, INT x1, INT y1, INT x2, INT y2);
// The count is in points, not bytes, and the shape closes itself from the last point to the first.
// The fill mode matters only where the outline crosses or overlaps itself.
Status WINAPI GdipFillPolygonI(GpGraphics* graphics, GpBrush* brush, const Point* points, INT count, INT fillMode);
Status WINAPI GdipDrawPolygonI(GpGraphics* graphics, GpPen* pen, const Point* points, INT count);
Status WINAPI GdipFillRegion(GpGraphics* graphics, GpBrush* brush, GpRegion* region);
// The length is in WCHARs, or -1 for zero-terminated text. A layout width or height of 0 sets no
// limit in that direction.
Status WINAPI GdipDrawString(GpGraphics* graphics, const WCHAR* text, INT length, const GpFont* font,
                             const RectF* layout, const GpStringFormat* format, const GpBrush* brush);
// Give the same font, layout and format as for GdipDrawString, or the measured bounds will not
// match what is drawn.
Status WINAPI GdipMeasureString(GpGraphics* graphics, const WCHAR* text, INT length, const GpFont* font,
                                const RectF* layout, const GpStringFormat* format, RectF* bounds,
                                INT* codepointsFitted, INT* linesFilled);
// Combines the rectangle with the clip already set; CombineModeReplace discards the old one.
Status WINAPI GdipSetClipRectI(GpGraphics* graphics, INT x, INT y, INT width, INT height, CombineMode mode);
Status WINAPI GdipSetClipRect(GpGraphics* graphics, REAL x, REAL y, REAL width, REAL height, CombineMode mode);
Status WINAPI GdipSetClipRegion(GpGraphics* graphics, GpRegion* region, CombineMode mode);
Status WINAPI GdipSetClipHrgn(GpGraphics* graphics, HRGN hrgn, CombineMode mode);
Status WINAPI GdipResetClip(GpGraphics* graphics);
Status WINAPI GdipGetClipBoundsI(GpGraphics* graphics, Rect* rect);
// The order tells whether the shift is applied before or after the existing transform, which gives
// different results once that transform scales or rotates.
Status WINAPI GdipTranslateWorldTransform(GpGraphics* graphics, REAL dx, REAL dy, INT order);
Status WINAPI GdipResetWorldTransform(GpGraphics* graphics);
}
}  // namespace DllExports
}  // namespace Gdiplus
