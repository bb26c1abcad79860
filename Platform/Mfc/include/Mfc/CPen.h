// A GDI pen.
#pragma once

#include <Mfc/CGdiObject.h>

// Creates GDI pens and leaves ownership of the handle to CGdiObject through Attach.
class CPen : public CGdiObject {
 public:
  CPen() = default;
  // A constructor returns no result; use the default one and CreatePen when success must be
  // tested.
  CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
  static CPen* PASCAL FromHandle(HPEN handle) { return static_cast<CPen*>(CGdiObject::FromHandle(handle)); }
  operator HPEN() const { return static_cast<HPEN>(m_hObject); }
  BOOL CreatePen(int style, int width, COLORREF color) { return Attach(::CreatePen(style, width, color)); }
  BOOL CreatePenIndirect(LPLOGPEN pen) { return Attach(::CreatePenIndirect(pen)); }
  int GetLogPen(LOGPEN* pen) const { return GetObject(sizeof(LOGPEN), pen); }
};
