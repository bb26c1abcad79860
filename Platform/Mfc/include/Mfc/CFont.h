// A GDI font.
#pragma once

#include <Mfc/CGdiObject.h>

// Creates GDI fonts, from a LOGFONT, from separate attributes or from a point size, and hands the
// new handle to the Attach of CGdiObject, whose object then owns it. Deselect the font from a
// device context before the object is destroyed.
class CDC;

class CFont : public CGdiObject {
 public:
  // The cast does not check the kind of object, so handle must be a font.
  static CFont* PASCAL FromHandle(HFONT handle) { return static_cast<CFont*>(CGdiObject::FromHandle(handle)); }
  operator HFONT() const { return static_cast<HFONT>(m_hObject); }
  BOOL CreateFontIndirect(const LOGFONT* font) { return Attach(::CreateFontIndirectW(font)); }
  BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
                  BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality,
                  BYTE pitchAndFamily, LPCTSTR face) {
    return Attach(::CreateFontW(height, width, escapement, orientation, weight, italic, underline, strikeOut, charSet,
                                outPrecision, clipPrecision, quality, pitchAndFamily, face));
  }
  // Size in tenths of a point, converted to pixels on dc (null: the screen).
  BOOL CreatePointFont(int pointSize, LPCTSTR face, CDC* dc = nullptr);
  BOOL CreatePointFontIndirect(const LOGFONT* font, CDC* dc = nullptr);
  int GetLogFont(LOGFONT* font) const { return GetObject(sizeof(LOGFONT), font); }
};
