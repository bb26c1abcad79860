/*
 * Fills and strokes shapes, lays out and paints text, and sets the clip and world transform of a
 * GpGraphics through the flat GDI+ calls, with Qt doing the painting. Shape calls build a
 * QPainterPath and hand it to FillPath or StrokePath, which go through Paint to open a painter,
 * shift to pixel centres and draw. Text is drawn and measured from the same Layout result, so both
 * break lines alike. Clip and transform calls paint nothing; they change state stored in the
 * GpGraphics.
 */
#include <Gdi/GdiBridge.h>

#include <QFontMetricsF>
#include <QTextLayout>

#include "GpObjects.h"

namespace Gdiplus {
namespace {
// GDI+ puts pixel centres on integer coordinates unless the pixel offset is half a pixel.
void PixelCentres(const GpGraphics* g, QPainter& p) {
  // With the shift, world point 0 lands at 0.5 in Qt's edge-based coordinates, the middle of pixel
  // 0. Outlines rely on it to cover whole pixels; shape fills take the half off beforehand.
  if (g->pixelOffset != PixelOffsetModeHalf && g->pixelOffset != PixelOffsetModeHighQuality) p.translate(0.5, 0.5);
}

template <typename Draw>
Status Paint(GpGraphics* g, Draw draw) {
  if (!g) return InvalidParameter;
  SurfacePainter p;
  // A graphics whose DC is lent out reports ObjectBusy; another failure to begin is WrongState.
  // The callback runs after both checks, so it may use g without testing it.
  if (!g->Begin(p)) return g->dcOut ? ObjectBusy : WrongState;
  draw(p);
  return Ok;
}

Status FillPath(GpGraphics* g, GpBrush* brush, const QPainterPath& path) {
  // The brush is tested here because the callback dereferences it; a null graphics is left for
  // Paint to reject.
  if (!brush) return InvalidParameter;
  return Paint(g, [&](QPainter& p) {
    PixelCentres(g, p);
    p.fillPath(path, brush->brush);
  });
}

Status StrokePath(GpGraphics* g, GpPen* pen, const QPainterPath& path) {
  if (!pen) return InvalidParameter;
  return Paint(g, [&](QPainter& p) {
    PixelCentres(g, p);
    p.strokePath(path, pen->ToQPen());
  });
}

QPainterPath RectPath(REAL x, REAL y, REAL w, REAL h) {
  QPainterPath path;
  path.addRect(QRectF(x, y, w, h));
  return path;
}

QPainterPath EllipsePath(REAL x, REAL y, REAL w, REAL h) {
  QPainterPath path;
  path.addEllipse(QRectF(x, y, w, h));
  return path;
}

// Strips '&' prefixes; the index of the underlined character comes back when shown.
QString Prefixes(const QString& text, int mode, int* underline) {
  *underline = -1;
  if (mode == HotkeyPrefixNone) return text;
  QString out;
  for (int i = 0; i < text.size(); ++i) {
    if (text[i] == QLatin1Char('&') && i + 1 < text.size()) {
      // The character after '&' is copied without being read as a prefix itself, so "A&&B" gives
      // "A&B". A lone '&' at the end of the text stays.
      ++i;
      // The position counts in the stripped text: "S&ave" gives "Save" and 1. The first marked
      // character wins, and a mode that hides prefixes leaves -1.
      if (text[i] != QLatin1Char('&') && *underline < 0 && mode == HotkeyPrefixShow) *underline = out.size();
    }
    out += text[i];
  }
  return out;
}

// Result of Layout, shared by drawing and measuring. The lines are already wrapped, cut and
// elided, bounds includes the side margins, and lineHeight is the step from one line to the next.
struct Laid {
  QStringList lines;
  QRectF bounds;
  qreal lineHeight = 0;
};

// Lays a string out in a layout rectangle the way GDI+ does: a small margin of one sixth of the em on
// each side (none for the typographic format), wrapping at words unless NoWrap, alignment and trimming.
Laid Layout(const QString& text, const QFont& font, const QRectF& layout, const GpStringFormat& f) {
  QFontMetricsF m(font);
  Laid laid;
  laid.lineHeight = m.lineSpacing();
  // QFont::pixelSize gives -1 for a font sized in points, so the font must be sized in pixels. At
  // 12 pixels the margin is 2, and a box 40 wide leaves 36 for text.
  qreal margin = f.typographic ? 0 : font.pixelSize() / 6.0;
  // A width of zero or less means no limit, which turns off both wrapping and eliding.
  bool unbounded = layout.width() <= 0;
  qreal width = unbounded ? 1e9 : std::max<qreal>(0, layout.width() - 2 * margin);
  bool wrap = !(f.flags & StringFormatFlagsNoWrap) && !unbounded;
  // An empty string still splits into one empty paragraph, so there is at least one line and the
  // measured height is not zero.
  for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
    QString para = paragraph;
    para.remove(QLatin1Char('\r'));
    if (!wrap) {
      laid.lines << para;
      continue;
    }
    QString line;
    for (const QString& word : para.split(QLatin1Char(' '))) {
      QString candidate = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
      // Greedy filling: a word that would overflow starts the next line. The test for an empty
      // line lets a word wider than the box stand on a line of its own, without a blank line
      // before it.
      if (!line.isEmpty() && m.horizontalAdvance(candidate) > width) {
        laid.lines << line;
        line = word;
      } else {
        line = candidate;
      }
    }
    laid.lines << line;
  }
  if (layout.height() > 0 && (f.flags & StringFormatFlagsLineLimit)) {
    // Counts whole lines, but at least one: a height of 50 with lines of 12 gives 4, and the rest
    // are dropped from the end.
    int fit = std::max(1, static_cast<int>(layout.height() / laid.lineHeight));
    while (laid.lines.size() > fit) laid.lines.removeLast();
  }
  Qt::TextElideMode elide = f.trimming == StringTrimmingEllipsisPath ? Qt::ElideMiddle
                            : (f.trimming == StringTrimmingEllipsisCharacter || f.trimming == StringTrimmingEllipsisWord)
                                ? Qt::ElideRight
                                : Qt::ElideNone;
  qreal widest = 0;
  for (QString& line : laid.lines) {
    // After wrapping, a line is still too wide only if it is a single long word; with NoWrap, long
    // paragraphs get here as well.
    if (elide != Qt::ElideNone && !unbounded && m.horizontalAdvance(line) > width) line = m.elidedText(line, elide, width);
    widest = std::max(widest, m.horizontalAdvance(line));
  }
  // The origin is the corner of the layout box whatever the alignment, so bounds tells how large
  // the text is, not where aligned text lands.
  laid.bounds = QRectF(layout.x(), layout.y(), widest + 2 * margin, laid.lines.size() * laid.lineHeight);
  // The width is capped at the box, the height is not: text with too many lines reports its full
  // height.
  if (!unbounded && !(f.flags & StringFormatFlagsNoClip)) laid.bounds.setWidth(std::min(laid.bounds.width(), layout.width()));
  return laid;
}
}  // namespace

namespace DllExports {
extern "C" {
Status WINAPI GdipFillRectangle(GpGraphics* g, GpBrush* brush, REAL x, REAL y, REAL width, REAL height) {
  // The half taken off cancels the shift in PixelCentres, so integer fills meet pixel edges. For x
  // = 2 and width 5 the path runs from 1.5 to 6.5, is shifted to 2 to 7, and fills columns 2 to 6.
  return FillPath(g, brush, RectPath(x - 0.5f, y - 0.5f, width, height));
}
Status WINAPI GdipFillRectangleI(GpGraphics* g, GpBrush* brush, INT x, INT y, INT width, INT height) {
  return GdipFillRectangle(g, brush, static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(width),
                           static_cast<REAL>(height));
}
Status WINAPI GdipDrawRectangle(GpGraphics* g, GpPen* pen, REAL x, REAL y, REAL width, REAL height) {
  // No half is taken off here: the line is meant to run through pixel centres. With x = 10, width
  // 5 and a pen one pixel wide, columns 10 to 15 are touched, one more than a fill would cover.
  return StrokePath(g, pen, RectPath(x, y, width, height));
}
Status WINAPI GdipDrawRectangleI(GpGraphics* g, GpPen* pen, INT x, INT y, INT width, INT height) {
  return GdipDrawRectangle(g, pen, static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(width),
                           static_cast<REAL>(height));
}
Status WINAPI GdipFillEllipse(GpGraphics* g, GpBrush* brush, REAL x, REAL y, REAL width, REAL height) {
  return FillPath(g, brush, EllipsePath(x - 0.5f, y - 0.5f, width, height));
}
Status WINAPI GdipFillEllipseI(GpGraphics* g, GpBrush* brush, INT x, INT y, INT width, INT height) {
  return GdipFillEllipse(g, brush, static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(width),
                         static_cast<REAL>(height));
}
Status WINAPI GdipDrawEllipse(GpGraphics* g, GpPen* pen, REAL x, REAL y, REAL width, REAL height) {
  return StrokePath(g, pen, EllipsePath(x, y, width, height));
}
Status WINAPI GdipDrawEllipseI(GpGraphics* g, GpPen* pen, INT x, INT y, INT width, INT height) {
  return GdipDrawEllipse(g, pen, static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(width),
                         static_cast<REAL>(height));
}
Status WINAPI GdipDrawLine(GpGraphics* g, GpPen* pen, REAL x1, REAL y1, REAL x2, REAL y2) {
  QPainterPath path;
  path.moveTo(x1, y1);
  path.lineTo(x2, y2);
  return StrokePath(g, pen, path);
}
Status WINAPI GdipDrawLineI(GpGraphics* g, GpPen* pen, INT x1, INT y1, INT x2, INT y2) {
  return GdipDrawLine(g, pen, static_cast<REAL>(x1), static_cast<REAL>(y1), static_cast<REAL>(x2),
                      static_cast<REAL>(y2));
}
Status WINAPI GdipFillPolygonI(GpGraphics* g, GpBrush* brush, const Point* points, INT count, INT fillMode) {
  if (!points || count < 3) return InvalidParameter;
  QPolygonF polygon;
  // Same half-pixel step back as for rectangle fills.
  for (INT i = 0; i < count; ++i) polygon << QPointF(points[i].X - 0.5, points[i].Y - 0.5);
  QPainterPath path;
  path.addPolygon(polygon);
  path.closeSubpath();
  // Mode 1 is winding; other values mean even-odd, where a self-crossing shape such as a
  // five-pointed star keeps its middle empty.
  path.setFillRule(fillMode == 1 ? Qt::WindingFill : Qt::OddEvenFill);
  return FillPath(g, brush, path);
}
Status WINAPI GdipDrawPolygonI(GpGraphics* g, GpPen* pen, const Point* points, INT count) {
  if (!points || count < 2) return InvalidParameter;
  QPolygonF polygon;
  for (INT i = 0; i < count; ++i) polygon << QPointF(points[i].X, points[i].Y);
  QPainterPath path;
  path.addPolygon(polygon);
  // addPolygon leaves the path open, so without this the edge from the last point back to the
  // first would not be stroked.
  path.closeSubpath();
  return StrokePath(g, pen, path);
}
Status WINAPI GdipFillRegion(GpGraphics* g, GpBrush* brush, GpRegion* region) {
  if (!region || !brush) return InvalidParameter;
  // An infinite region is not described by its path, so the whole area of the graphics is painted
  // instead. Neither branch shifts to pixel centres; region paths are used as stored.
  if (region->infinite) {
    return Paint(g, [&](QPainter& p) { p.fillRect(g->Area(), brush->brush); });
  }
  return Paint(g, [&](QPainter& p) { p.fillPath(region->path, brush->brush); });
}

Status WINAPI GdipDrawString(GpGraphics* g, const WCHAR* text, INT length, const GpFont* font, const RectF* layout,
                             const GpStringFormat* format, const GpBrush* brush) {
  if (!text || !font || !layout || !brush) return InvalidParameter;
  GpStringFormat defaults;
  const GpStringFormat& f = format ? *format : defaults;
  int underline;
  // A negative length means the text is zero-terminated. underline becomes an index into the
  // stripped text, which the drawing loop has to find again among the lines.
  QString s = Prefixes(length < 0 ? QString::fromWCharArray(text) : QString::fromWCharArray(text, length),
                       f.hotkeyPrefix, &underline);
  QFont qfont = font->ToQFont();
  QRectF box(layout->X, layout->Y, layout->Width, layout->Height);
  Laid laid = Layout(s, qfont, box, f);
  // Must match the margin inside Layout, or lines wrapped to fit would start at the wrong place.
  qreal margin = f.typographic ? 0 : qfont.pixelSize() / 6.0;
  return Paint(g, [&](QPainter& p) {
    // Narrows the clip of this painter; the clip kept in g does not change. A box without width or
    // height is skipped, since as a clip it would hide the text.
    if (!(f.flags & StringFormatFlagsNoClip) && box.width() > 0 && box.height() > 0) p.setClipRect(box, Qt::IntersectClip);
    p.setFont(qfont);
    p.setPen(QPen(brush->brush, 1));
    QFontMetricsF m(qfont);
    qreal total = laid.lines.size() * laid.lineHeight;
    qreal y = box.y();
    if (box.height() > 0) {
      // Text taller than the box gives a negative offset and spills evenly: 36 of text in a box of
      // 30 starts 3 above the top.
      if (f.lineAlign == StringAlignmentCenter) y = box.y() + (box.height() - total) / 2;
      else if (f.lineAlign == StringAlignmentFar) y = box.bottom() - total;
    }
    int index = 0;
    for (const QString& line : laid.lines) {
      qreal w = m.horizontalAdvance(line);
      qreal x = box.x() + margin;
      if (box.width() > 0) {
        // Centring can ignore the margin because it is the same on both sides; far alignment has
        // to keep it clear on the right.
        if (f.align == StringAlignmentCenter) x = box.x() + (box.width() - w) / 2;
        else if (f.align == StringAlignmentFar) x = box.right() - margin - w;
      }
      // drawText takes the position of the baseline, hence the ascent added to the top of the
      // line.
      p.drawText(QPointF(x, y + m.ascent()), line);
      // index is where this line starts in the text. If "Save as" breaks at the space, the lines
      // start at 0 and 5, so underline 6 marks the 's' of "as". The value -1 matches no line.
      if (underline >= index && underline < index + line.size()) {
        qreal left = x + m.horizontalAdvance(line.left(underline - index));
        p.fillRect(QRectF(left, y + m.ascent() + 1, m.horizontalAdvance(line.at(underline - index)), 1), brush->brush);
      }
      // The extra one stands for the space or newline taken out where the line was broken.
      index += line.size() + 1;
      y += laid.lineHeight;
    }
  });
}

Status WINAPI GdipMeasureString(GpGraphics* g, const WCHAR* text, INT length, const GpFont* font, const RectF* layout,
                                const GpStringFormat* format, RectF* bounds, INT* codepointsFitted, INT* linesFilled) {
  // g is required but takes no part in the result: the size comes from the text, font, layout box
  // and format.
  if (!g || !text || !font || !layout || !bounds) return InvalidParameter;
  GpStringFormat defaults;
  const GpStringFormat& f = format ? *format : defaults;
  int underline;
  QString s = Prefixes(length < 0 ? QString::fromWCharArray(text) : QString::fromWCharArray(text, length),
                       f.hotkeyPrefix, &underline);
  Laid laid = Layout(s, font->ToQFont(), QRectF(layout->X, layout->Y, layout->Width, layout->Height), f);
  *bounds = RectF(static_cast<REAL>(laid.bounds.x()), static_cast<REAL>(laid.bounds.y()),
                  static_cast<REAL>(laid.bounds.width()), static_cast<REAL>(laid.bounds.height()));
  if (codepointsFitted) *codepointsFitted = s.size();
  if (linesFilled) *linesFilled = laid.lines.size();
  return Ok;
}

Status WINAPI GdipSetClipRect(GpGraphics* g, REAL x, REAL y, REAL width, REAL height, CombineMode mode) {
  if (!g) return InvalidParameter;
  GpRegion region;
  region.infinite = false;
  region.path.addRect(QRectF(x - 0.5, y - 0.5, width, height));
  return GdipSetClipRegion(g, &region, mode);
}
Status WINAPI GdipSetClipRectI(GpGraphics* g, INT x, INT y, INT width, INT height, CombineMode mode) {
  // The half added here cancels the half GdipSetClipRect takes off, so integer rectangles keep
  // their own edges: 10 becomes 10.5 and then 10 again.
  return GdipSetClipRect(g, static_cast<REAL>(x) + 0.5f, static_cast<REAL>(y) + 0.5f, static_cast<REAL>(width),
                         static_cast<REAL>(height), mode);
}
Status WINAPI GdipSetClipRegion(GpGraphics* g, GpRegion* region, CombineMode mode) {
  if (!g || !region) return InvalidParameter;
  // Combines into a temporary and writes back after success, so a failed call leaves the clip as
  // it was. Having no clip is expressed as an infinite region.
  GpRegion current;
  current.infinite = !g->hasClip;
  current.path = g->clip;
  Status status = GdipCombineRegionRegion(&current, region, mode);
  if (status != Ok) return status;
  g->hasClip = !current.infinite;
  g->clip = current.path;
  return Ok;
}
Status WINAPI GdipSetClipHrgn(GpGraphics* g, HRGN hrgn, CombineMode mode) {
  GpRegion* region = nullptr;
  Status status = GdipCreateRegionHrgn(hrgn, &region);
  if (status != Ok) return status;
  status = GdipSetClipRegion(g, region, mode);
  // The region made from the HRGN belongs to this call and is freed whether or not the clip was
  // set; g keeps its own path value.
  delete region;
  return status;
}
Status WINAPI GdipResetClip(GpGraphics* g) {
  if (!g) return InvalidParameter;
  g->hasClip = false;
  g->clip = QPainterPath();
  return Ok;
}
Status WINAPI GdipGetClipBoundsI(GpGraphics* g, Rect* rect) {
  if (!g || !rect) return InvalidParameter;
  QRectF area = g->Area();
  if (g->hasClip) area &= g->clip.boundingRect();
  // Rounds outwards, so partly covered pixels count: 1.5 to 6.5 becomes 1 to 7.
  QRect r = area.toAlignedRect();
  *rect = Rect(r.x(), r.y(), r.width(), r.height());
  return Ok;
}
Status WINAPI GdipTranslateWorldTransform(GpGraphics* g, REAL dx, REAL dy, INT order) {
  if (!g) return InvalidParameter;
  QTransform t = QTransform::fromTranslate(dx, dy);
  // Qt applies the left factor first. Under a scale of 2, a dx of 10 moves the output by 10 when
  // appended (order 1) but by 20 when prepended.
  g->transform = order == 1 ? g->transform * t : t * g->transform;
  return Ok;
}
Status WINAPI GdipResetWorldTransform(GpGraphics* g) {
  if (!g) return InvalidParameter;
  g->transform = QTransform();
  return Ok;
}
}
}  // namespace DllExports
}  // namespace Gdiplus
