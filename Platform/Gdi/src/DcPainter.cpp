/*
 * Opens a painter on a DC for the length of one drawing call and translates the DC's pen, brush
 * and mix mode into Qt terms. Callers must check Ok before using anything else, because a bad
 * handle leaves no DC to read.
 */
#include "DcPainter.h"

#include <QPainterPath>

#include "GdiColor.h"

DcPainter::DcPainter(HDC dc) : dc_(FindDc(dc)) { ok_ = dc_ && dc_->Begin(painter_); }

QPen DcPainter::Pen() const {
  auto pen = GdiObjects::FindAs<PenObject>(dc_->state.pen, OBJ_PEN);
  return pen ? pen->ToQPen(dc_->state.dcPen) : QPen(Qt::NoPen);
}

bool DcPainter::PenIsNull() const {
  auto pen = GdiObjects::FindAs<PenObject>(dc_->state.pen, OBJ_PEN);
  return !pen || pen->IsNull();
}

QBrush DcPainter::Brush(HBRUSH handle) const {
  auto brush = GdiObjects::FindAs<BrushObject>(handle ? handle : dc_->state.brush, OBJ_BRUSH);
  return brush ? brush->ToQBrush(dc_->state.dcBrush) : QBrush(Qt::NoBrush);
}

// Changes the caller's copies and the painter's composition mode, so it must run after Pen and
// Brush and before any painting. R2_BLACK and R2_WHITE turn even a hatch into a solid brush, which
// also makes FillShapeBackground skip it.
bool DcPainter::ApplyMix(QPen* pen, QBrush* brush) {
  switch (dc_->state.rop2) {
    case R2_NOP: return false;
    case R2_BLACK:
      if (pen && pen->style() != Qt::NoPen) pen->setColor(Qt::black);
      if (brush && brush->style() != Qt::NoBrush) *brush = QBrush(Qt::black);
      break;
    case R2_WHITE:
      if (pen && pen->style() != Qt::NoPen) pen->setColor(Qt::white);
      if (brush && brush->style() != Qt::NoBrush) *brush = QBrush(Qt::white);
      break;
    case R2_XORPEN: painter_.setCompositionMode(QPainter::RasterOp_SourceXorDestination); break;
    case R2_NOT:
      painter_.setCompositionMode(QPainter::RasterOp_NotDestination);
      break;
    default: break;
  }
  return true;
}

void DcPainter::FillShapeBackground(const QPainterPath& path, const QBrush& brush) {
  Qt::BrushStyle s = brush.style();
  // The range test relies on Qt numbering its hatch styles consecutively.
  if (s >= Qt::HorPattern && s <= Qt::DiagCrossPattern && dc_->state.bkMode == OPAQUE)
    painter_.fillPath(path, ToQColor(dc_->state.bk));
}
