// A GDI brush: solid, hatched, pattern or null.
#pragma once

#include <Gdi/WinGdi.h>

#include <QBrush>

#include "GdiObject.h"

class BrushObject : public GdiObject {
 public:
  explicit BrushObject(const LOGBRUSH& brush) : GdiObject(OBJ_BRUSH), logBrush(brush) {}
  int Describe(int size, void* buffer) const override;
  bool IsNull() const { return logBrush.lbStyle == BS_NULL; }
  // Hatches paint their background with the DC's background colour when it is opaque.
  QBrush ToQBrush(COLORREF dcBrushColor) const;
  bool dcBrush = false;  // the DC_BRUSH stock object
  LOGBRUSH logBrush;
  QImage pattern;
};
