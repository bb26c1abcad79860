// A GDI brush.
#pragma once

#include <Mfc/CBitmap.h>

// Creates GDI brushes and hands their handles to the inherited Attach; the conversion operator
// then lets the wrapper stand wherever an HBRUSH is expected.
class CBrush : public CGdiObject {
 public:
  CBrush() = default;
  // The constructor drops the BOOL, so construct empty and call CreateSolidBrush to learn of a
  // failure.
  explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
  CBrush(int hatch, COLORREF color) { CreateHatchBrush(hatch, color); }
  explicit CBrush(CBitmap* bitmap) { CreatePatternBrush(bitmap); }
  static CBrush* PASCAL FromHandle(HBRUSH handle) { return static_cast<CBrush*>(CGdiObject::FromHandle(handle)); }
  operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }
  BOOL CreateSolidBrush(COLORREF color) { return Attach(::CreateSolidBrush(color)); }
  BOOL CreateHatchBrush(int hatch, COLORREF color) { return Attach(::CreateHatchBrush(hatch, color)); }
  // The bitmap is dereferenced, so it must not be null.
  BOOL CreatePatternBrush(CBitmap* bitmap) { return Attach(::CreatePatternBrush(*bitmap)); }
  BOOL CreateBrushIndirect(const LOGBRUSH* brush) { return Attach(::CreateBrushIndirect(brush)); }
  // A brush of a system colour; it is shared, so deleting it does nothing.
  BOOL CreateSysColorBrush(int index);
  int GetLogBrush(LOGBRUSH* brush) const { return GetObject(sizeof(LOGBRUSH), brush); }
};
