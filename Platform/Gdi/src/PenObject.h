// A GDI pen.
#pragma once

#include <Gdi/WinGdi.h>

#include <QPen>

#include "GdiObject.h"

class PenObject : public GdiObject {
 public:
  explicit PenObject(const LOGPEN& pen) : GdiObject(OBJ_PEN), logPen(pen) {}
  int Describe(int size, void* buffer) const override;
  // Null pens give Qt::NoPen; width 0 is one pixel.
  QPen ToQPen(COLORREF dcPenColor) const;
  bool IsNull() const { return (logPen.lopnStyle & PS_STYLE_MASK) == PS_NULL; }
  int Width() const { return logPen.lopnWidth.x < 1 ? 1 : logPen.lopnWidth.x; }
  bool dcPen = false;  // the DC_PEN stock object: the DC's pen colour
  LOGPEN logPen;
};
