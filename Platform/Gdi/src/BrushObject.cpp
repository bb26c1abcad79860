/*
 * Turns a stored LOGBRUSH into what callers need: a raw copy for queries, or a QBrush built anew
 * on each request, so later changes to the brush fields show in the next drawing.
 */
#include "BrushObject.h"

#include <cstring>

#include "GdiColor.h"

int BrushObject::Describe(int size, void* buffer) const {
  if (!buffer) return sizeof(LOGBRUSH);
  if (size < static_cast<int>(sizeof(LOGBRUSH))) return 0;
  std::memcpy(buffer, &logBrush, sizeof(LOGBRUSH));
  return sizeof(LOGBRUSH);
}

QBrush BrushObject::ToQBrush(COLORREF dcBrushColor) const {
  switch (logBrush.lbStyle) {
    case BS_NULL: return QBrush(Qt::NoBrush);
    case BS_PATTERN: return QBrush(pattern);
    case BS_HATCHED: {
      // The table is indexed by lbHatch, so its order matters: 4 gives CrossPattern, and 6 or more
      // falls back to HorPattern.
      static const Qt::BrushStyle styles[] = {Qt::HorPattern, Qt::VerPattern, Qt::FDiagPattern,
                                              Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
      Qt::BrushStyle style = logBrush.lbHatch < 6 ? styles[logBrush.lbHatch] : Qt::HorPattern;
      return QBrush(ToQColor(logBrush.lbColor), style);
    }
    default: return QBrush(ToQColor(dcBrush ? dcBrushColor : logBrush.lbColor));
  }
}
