/*
 * Creates pens, brushes and fonts and registers them in the handle table. The short forms fill a
 * LOG structure and pass it to the matching indirect function, so the checks sit in one place.
 * CreatePatternBrush builds its object directly because it has to copy pixels from a bitmap. On
 * bad input the functions return null with the last error set.
 */
#include <Gdi/WinGdi.h>
#include <Win32/WinError.h>

#include <cwchar>

#include "BitmapObject.h"
#include "BrushObject.h"
#include "FontObject.h"
#include "PenObject.h"

extern "C" {
HPEN CreatePenIndirect(const LOGPEN* pen) {
  // The mask drops the bits outside the style field before the range check.
  if (!pen || (pen->lopnStyle & PS_STYLE_MASK) > PS_INSIDEFRAME) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return static_cast<HPEN>(GdiObjects::Add(std::make_shared<PenObject>(*pen)));
}

HPEN CreatePen(int style, int width, COLORREF color) {
  // A negative width is stored as 0, which PenObject::Width() turns into one pixel.
  LOGPEN pen{static_cast<UINT>(style), {width < 0 ? 0 : width, 0}, color};
  return CreatePenIndirect(&pen);
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* brush) {
  // The hatch value matters only for BS_HATCHED. BS_PATTERN lies above that limit, so pattern
  // brushes come only from CreatePatternBrush.
  if (!brush || brush->lbStyle > BS_HATCHED || (brush->lbStyle == BS_HATCHED && brush->lbHatch > HS_DIAGCROSS)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return static_cast<HBRUSH>(GdiObjects::Add(std::make_shared<BrushObject>(*brush)));
}

HBRUSH CreateSolidBrush(COLORREF color) {
  LOGBRUSH brush{BS_SOLID, color, 0};
  return CreateBrushIndirect(&brush);
}

HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
  // A negative hatch becomes a very large unsigned value here and then fails the HS_DIAGCROSS
  // check.
  LOGBRUSH brush{BS_HATCHED, color, static_cast<ULONG_PTR>(hatch)};
  return CreateBrushIndirect(&brush);
}

HBRUSH CreatePatternBrush(HBITMAP handle) {
  auto bitmap = GdiObjects::FindAs<BitmapObject>(handle, OBJ_BITMAP);
  if (!bitmap) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  LOGBRUSH log{BS_PATTERN, 0, reinterpret_cast<ULONG_PTR>(handle)};
  auto brush = std::make_shared<BrushObject>(log);
  // Picture() can be a mere view of the bitmap's bytes; the copy keeps the brush independent of
  // later painting or deletion.
  brush->pattern = bitmap->surface->Picture().copy();  // the brush keeps its own copy
  return static_cast<HBRUSH>(GdiObjects::Add(std::move(brush)));
}

HFONT CreateFontIndirectW(const LOGFONTW* font) {
  if (!font) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  LOGFONTW copy = *font;
  // Guarantees a terminator, which GetTextFaceW relies on when it measures the name with wcslen.
  copy.lfFaceName[LF_FACESIZE - 1] = 0;
  return static_cast<HFONT>(GdiObjects::Add(std::make_shared<FontObject>(copy)));
}

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, LPCWSTR face) {
  LOGFONTW font{};
  font.lfHeight = height;
  font.lfWidth = width;
  font.lfEscapement = escapement;
  font.lfOrientation = orientation;
  font.lfWeight = weight;
  font.lfItalic = static_cast<BYTE>(italic);
  font.lfUnderline = static_cast<BYTE>(underline);
  font.lfStrikeOut = static_cast<BYTE>(strikeOut);
  font.lfCharSet = static_cast<BYTE>(charSet);
  font.lfOutPrecision = static_cast<BYTE>(outPrecision);
  font.lfClipPrecision = static_cast<BYTE>(clipPrecision);
  font.lfQuality = static_cast<BYTE>(quality);
  font.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
  // The structure starts zeroed and the last element is not written, so a long name is cut but
  // still terminated.
  if (face) std::wcsncpy(font.lfFaceName, face, LF_FACESIZE - 1);
  return CreateFontIndirectW(&font);
}
}
