// Opening a painter on a DC with the DC's pen, brush and mix mode.
#pragma once

#include <QPainter>

#include "BrushObject.h"
#include "DcObject.h"
#include "PenObject.h"

class DcPainter {
 public:
  explicit DcPainter(HDC dc);
  bool Ok() const { return ok_; }
  QPainter& Painter() { return painter_; }
  DcObject& Dc() { return *dc_; }
  // The DC's current pen and brush as Qt sees them (a null pen or brush is NoPen / NoBrush).
  QPen Pen() const;
  QBrush Brush(HBRUSH brush = nullptr) const;
  bool PenIsNull() const;
  // Applies the DC's mix mode to pen drawing; false when nothing is to be drawn (R2_NOP).
  bool ApplyMix(QPen* pen, QBrush* brush);
  // Paints a hatch's background first when the DC is opaque.
  void FillShapeBackground(const QPainterPath& path, const QBrush& brush);

 private:
  std::shared_ptr<DcObject> dc_;
  SurfacePainter painter_;
  bool ok_ = false;
};
