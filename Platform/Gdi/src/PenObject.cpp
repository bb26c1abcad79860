/*
 * Reports a pen's LOGPEN and translates it to a QPen. With dcPen set, the colour passed in by the
 * caller replaces the stored one.
 */
#include "PenObject.h"

#include <cstring>

#include "GdiColor.h"

int PenObject::Describe(int size, void* buffer) const {
  if (!buffer) return sizeof(LOGPEN);
  if (size < static_cast<int>(sizeof(LOGPEN))) return 0;
  std::memcpy(buffer, &logPen, sizeof(LOGPEN));
  return sizeof(LOGPEN);
}

QPen PenObject::ToQPen(COLORREF dcPenColor) const {
  if (IsNull()) return QPen(Qt::NoPen);
  QPen pen(ToQColor(dcPen ? dcPenColor : logPen.lopnColor));
  pen.setWidth(Width());
  // Qt's own defaults are a square cap and a bevel join, so both are set explicitly.
  pen.setCapStyle(Qt::FlatCap);
  pen.setJoinStyle(Qt::MiterJoin);
  switch (logPen.lopnStyle & PS_STYLE_MASK) {
    case PS_DASH: pen.setStyle(Qt::DashLine); break;
    case PS_DOT: pen.setStyle(Qt::DotLine); break;
    case PS_DASHDOT: pen.setStyle(Qt::DashDotLine); break;
    case PS_DASHDOTDOT: pen.setStyle(Qt::DashDotDotLine); break;
    // PS_SOLID and PS_INSIDEFRAME both end up here.
    default: pen.setStyle(Qt::SolidLine); break;
  }
  return pen;
}
