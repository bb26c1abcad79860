/*
 * Draws lines, shapes, rectangles, regions and single pixels on a DC. Most calls build a
 * DcPainter, give up if it is not Ok, and then paint in logical coordinates, with origins and clip
 * already applied. Pen-drawn shapes also fetch pen and brush and pass them through ApplyMix, while
 * the rectangle, region and PatBlt calls ignore the mix mode and set their own composition mode
 * where needed. Lines share the current position kept in the DC state, which MoveToEx and LineTo
 * update.
 */
#include <Gdi/WinGdi.h>

#include <QPainterPath>

#include <cstdlib>
#include <vector>

#include "DcPainter.h"
#include "GdiColor.h"
#include "RegionObject.h"

namespace {
// Corners may come in either order. The right and bottom edges are excluded: 2 to 5 gives width 3,
// covering pixels 2, 3 and 4.
QRect Box(int left, int top, int right, int bottom) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  return QRect(left, top, right - left, bottom - top);
}

// Corners are not swapped here, so a reversed RECT gives a negative size, which callers testing
// isEmpty treat as nothing to draw.
QRect Box(const RECT* r) { return QRect(r->left, r->top, r->right - r->left, r->bottom - r->top); }

// A line without its last point, as GDI draws it. One-pixel pens are rasterised here (Bresenham, with
// GDI's dash patterns) and wider ones filled as stroked outlines, so that only pixel areas are painted and
// bottom-up surfaces get the same pixels.
void DrawLineExclusive(QPainter& p, QPoint from, QPoint to, const QPen& pen) {
  if (from == to) return;
  QColor color = pen.color();
  if (pen.width() > 1) {
    QPainterPath path;
    // The half-pixel shift puts the path through pixel centres, and the flat cap keeps the stroke
    // from reaching past either end.
    path.moveTo(QPointF(from) + QPointF(0.5, 0.5));
    path.lineTo(QPointF(to) + QPointF(0.5, 0.5));
    QPainterPathStroker stroker(pen);
    stroker.setCapStyle(Qt::FlatCap);
    p.fillPath(stroker.createStroke(path), color);
    return;
  }
  // Dash patterns in pixels: on, off, on, off ...
  std::vector<int> pattern;
  switch (pen.style()) {
    case Qt::DashLine: pattern = {18, 6}; break;
    case Qt::DotLine: pattern = {3, 3}; break;
    case Qt::DashDotLine: pattern = {9, 6, 3, 6}; break;
    case Qt::DashDotDotLine: pattern = {9, 3, 3, 3, 3, 3}; break;
    default: break;
  }
  // A solid line leaves the pattern empty, so total stays 0 and the dash test is skipped, which
  // also avoids a modulo by zero.
  int total = 0;
  for (int v : pattern) total += v;
  int x = from.x(), y = from.y();
  int dx = std::abs(to.x() - x), dy = -std::abs(to.y() - y);
  int sx = x < to.x() ? 1 : -1, sy = y < to.y() ? 1 : -1;
  int err = dx + dy;
  // Bresenham with one error term for all directions; dy is kept negative. From (0, 0) to (3, 1)
  // err starts at 2 and the loop paints (0, 0), (1, 0) and (2, 1), then stops on reaching the end
  // point, which is therefore not painted.
  for (int step = 0; x != to.x() || y != to.y(); ++step) {
    bool on = true;
    if (total > 0) {
      // Finds the dash element holding this pixel; even elements are on, odd ones off. For
      // DashLine, step 20 is past the first 18, leaving phase 2 inside the gap of 6, so it is
      // skipped. Steps count from zero in each call, so the pattern restarts with every segment.
      int phase = step % total;
      for (size_t i = 0; i < pattern.size(); ++i) {
        if (phase < pattern[i]) {
          on = i % 2 == 0;
          break;
        }
        phase -= pattern[i];
      }
    }
    if (on) p.fillRect(QRect(x, y, 1, 1), color);
    // Both tests must use the error from before this step, so it is saved first; when both hold,
    // the line moves diagonally.
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

// Closed shapes: the outline covers [left, right - 1] x [top, bottom - 1]; a null pen fills the same box.
template <typename Shape>
BOOL DrawShape(HDC dc, const QRect& box, Shape addShape) {
  DcPainter d(dc);
  if (!d.Ok()) return FALSE;
  // A box under two pixels in either direction draws nothing but still counts as success.
  if (box.width() < 2 || box.height() < 2) return TRUE;
  // One is taken off because the outline is later shifted by half a pixel. A box from 0 to 10
  // gives a path from 0 to 9, moved to 0.5 to 9.5, and a one-pixel pen then covers pixels 0 to 9.
  QRectF shapeBox(box.left(), box.top(), box.width() - 1, box.height() - 1);
  QPen pen = d.Pen();
  QBrush brush = d.Brush();
  if (!d.ApplyMix(&pen, &brush)) return TRUE;
  QPainterPath path;
  addShape(path, shapeBox);
  QPainter& p = d.Painter();
  if (!d.PenIsNull()) {
    // Outlines run through pixel centres (left .. right - 1) and are filled as areas, so that bottom-up
    // surfaces get the same pixels.
    path.translate(0.5, 0.5);
    // Order matters: the hatch background goes under the hatch, and the outline goes over both.
    d.FillShapeBackground(path, brush);
    if (brush.style() != Qt::NoBrush) p.fillPath(path, brush);
    QPainterPathStroker stroker(pen);
    stroker.setWidth(pen.width());
    p.fillPath(stroker.createStroke(path), pen.color());
  } else {
    // Without an outline the path is built again unshifted, so its edges lie on pixel borders: a
    // box from 0 to 10 fills pixels 0 to 8.
    QPainterPath fill;
    addShape(fill, QRectF(box.left(), box.top(), box.width() - 1, box.height() - 1));
    d.FillShapeBackground(fill, brush);
    p.setPen(Qt::NoPen);
    p.setBrush(brush);
    p.drawPath(fill);
  }
  return TRUE;
}

void FillRegionRects(QPainter& p, const QRegion& region, const QBrush& brush) {
  for (const QRect& r : region) p.fillRect(r, brush);
}
}  // namespace

extern "C" {
int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  if (!rect) return 0;
  DcPainter d(dc);
  if (!d.Ok()) return 0;
  QRect r = Box(rect);
  if (r.isEmpty()) return 1;
  d.Painter().fillRect(r, d.Brush(brush));
  return 1;
}

int FrameRect(HDC dc, const RECT* rect, HBRUSH brush) {
  if (!rect) return 0;
  DcPainter d(dc);
  if (!d.Ok()) return 0;
  QRect r = Box(rect);
  if (r.isEmpty()) return 1;
  // The frame is the rectangle minus itself shrunk by one pixel per side. A 5 by 4 rectangle loses
  // its 3 by 2 inside and keeps 14 pixels; one that is only one or two pixels wide has no inside
  // and is painted whole.
  QRegion frame = QRegion(r) - QRegion(r.adjusted(1, 1, -1, -1));
  FillRegionRects(d.Painter(), frame, d.Brush(brush));
  return 1;
}

BOOL InvertRect(HDC dc, const RECT* rect) {
  if (!rect) return FALSE;
  DcPainter d(dc);
  if (!d.Ok()) return FALSE;
  d.Painter().setCompositionMode(QPainter::RasterOp_NotDestination);
  // The colour is irrelevant, since this mode inverts the destination whatever the source is.
  d.Painter().fillRect(Box(rect), Qt::black);
  return TRUE;
}

BOOL DrawFocusRect(HDC dc, const RECT* rect) {
  if (!rect) return FALSE;
  DcPainter d(dc);
  if (!d.Ok()) return FALSE;
  QRect r = Box(rect);
  if (r.isEmpty()) return TRUE;
  // Every other pixel of the one-pixel frame is inverted, so a second call restores the picture.
  QPolygon dots;
  // Pixels whose coordinates add up to an even number are chosen. For a rectangle from (0, 0) to
  // (4, 3) these are x = 0 and 2 in the top and bottom rows. The bottom row is skipped when it is
  // also the top row, because inverting a dot twice would erase it.
  for (int x = r.left(); x <= r.right(); ++x) {
    if (((x + r.top()) & 1) == 0) dots << QPoint(x, r.top());
    if (r.bottom() != r.top() && ((x + r.bottom()) & 1) == 0) dots << QPoint(x, r.bottom());
  }
  // The rows above already handled the corners, so the sides leave them out; in the same example
  // they add only (3, 1).
  for (int y = r.top() + 1; y < r.bottom(); ++y) {
    if (((r.left() + y) & 1) == 0) dots << QPoint(r.left(), y);
    if (r.right() != r.left() && ((r.right() + y) & 1) == 0) dots << QPoint(r.right(), y);
  }
  QPainter& p = d.Painter();
  p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  for (const QPoint& dot : dots) p.fillRect(QRect(dot, QSize(1, 1)), Qt::white);
  return TRUE;
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
  return DrawShape(dc, Box(left, top, right, bottom), [](QPainterPath& path, const QRectF& r) { path.addRect(r); });
}

BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int width, int height) {
  return DrawShape(dc, Box(left, top, right, bottom), [width, height](QPainterPath& path, const QRectF& r) {
    path.addRoundedRect(r, width / 2.0, height / 2.0);
  });
}

BOOL Ellipse(HDC dc, int left, int top, int right, int bottom) {
  return DrawShape(dc, Box(left, top, right, bottom), [](QPainterPath& path, const QRectF& r) { path.addEllipse(r); });
}

BOOL MoveToEx(HDC handle, int x, int y, LPPOINT old) {
  auto dc = FindDc(handle);
  if (!dc) return FALSE;
  if (old) *old = POINT{dc->state.position.x(), dc->state.position.y()};
  dc->state.position = QPoint(x, y);
  return TRUE;
}

BOOL LineTo(HDC dc, int x, int y) {
  DcPainter d(dc);
  if (!d.Ok()) return FALSE;
  QPoint from = d.Dc().state.position;
  // The position moves before the pen and mix mode are examined, so a null pen or R2_NOP still
  // advances it. An unusable DC leaves it unchanged.
  d.Dc().state.position = QPoint(x, y);
  QPen pen = d.Pen();
  if (pen.style() == Qt::NoPen || !d.ApplyMix(&pen, nullptr)) return TRUE;
  DrawLineExclusive(d.Painter(), from, QPoint(x, y), pen);
  return TRUE;
}

BOOL Polyline(HDC dc, const POINT* points, int count) {
  if (!points || count < 2) return FALSE;
  DcPainter d(dc);
  if (!d.Ok()) return FALSE;
  QPen pen = d.Pen();
  if (pen.style() == Qt::NoPen || !d.ApplyMix(&pen, nullptr)) return TRUE;
  // Each segment leaves out its end, which the next one paints as its start, so with one-pixel
  // pens a joint is not inverted twice in XOR mode. The very last point stays unpainted, and the
  // DC's current position is neither used nor changed.
  for (int i = 1; i < count; ++i)
    DrawLineExclusive(d.Painter(), QPoint(points[i - 1].x, points[i - 1].y), QPoint(points[i].x, points[i].y), pen);
  return TRUE;
}

BOOL Polygon(HDC dc, const POINT* points, int count) {
  if (!points || count < 2) return FALSE;
  DcPainter d(dc);
  if (!d.Ok()) return FALSE;
  QPolygon polygon;
  for (int i = 0; i < count; ++i) polygon << QPoint(points[i].x, points[i].y);
  QPen pen = d.Pen();
  QBrush brush = d.Brush();
  if (!d.ApplyMix(&pen, &brush)) return TRUE;
  // The rule matters where edges cross: with ALTERNATE the centre of a five-pointed star stays
  // empty, with WINDING it is filled. The background path and the region fill must use the same
  // rule.
  Qt::FillRule rule = d.Dc().state.polyFill == WINDING ? Qt::WindingFill : Qt::OddEvenFill;
  QPainter& p = d.Painter();
  QPainterPath path;
  path.addPolygon(QPolygonF(polygon));
  path.closeSubpath();
  path.setFillRule(rule);
  d.FillShapeBackground(path, brush);
  // The fill covers the pixels of the polygon's region; the pen draws the closed outline.
  if (brush.style() != Qt::NoBrush) FillRegionRects(p, QRegion(polygon, rule), brush);
  if (pen.style() != Qt::NoPen) {
    QPainterPath outline;
    // The outline is shifted to pixel centres but the fill is not, so the two need separate paths.
    outline.addPolygon(QPolygonF(polygon).translated(0.5, 0.5));
    outline.closeSubpath();
    QPainterPathStroker stroker(pen);
    stroker.setWidth(pen.width());
    p.fillPath(stroker.createStroke(outline), pen.color());
  }
  return TRUE;
}

BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
  DcPainter d(dc);
  if (!d.Ok()) return FALSE;
  // Negative sizes extend to the left or upwards: x = 10 with width -4 covers pixels 6 to 9.
  QRect r = Box(x, y, x + width, y + height);
  QPainter& p = d.Painter();
  switch (rop) {
    case PATCOPY: p.fillRect(r, d.Brush()); break;
    case PATINVERT:
      p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
      p.fillRect(r, d.Brush());
      break;
    case DSTINVERT:
      p.setCompositionMode(QPainter::RasterOp_NotDestination);
      p.fillRect(r, Qt::black);
      break;
    case BLACKNESS: p.fillRect(r, Qt::black); break;
    case WHITENESS: p.fillRect(r, Qt::white); break;
    // Other raster operations are refused without painting.
    default: return FALSE;
  }
  return TRUE;
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF color) {
  DcPainter d(dc);
  if (!d.Ok()) return CLR_INVALID;
  // The clip is held in device coordinates, so the point is converted for the test, while the
  // painter below still takes the logical point.
  QPoint device = QPoint(x, y) + d.Dc().Offset();
  if (!d.Dc().DeviceClip().contains(device)) return CLR_INVALID;
  d.Painter().fillRect(QRect(x, y, 1, 1), ToQColor(color));
  return color & 0xFFFFFF;
}

COLORREF GetPixel(HDC handle, int x, int y) {
  auto dc = FindDc(handle);
  if (!dc) return CLR_INVALID;
  QPoint device = QPoint(x, y) + dc->Offset();
  // This test also guards the lines below: the clip is empty when there is no target and never
  // reaches outside the surface, so target is not null and the row and column are in range.
  if (!dc->DeviceClip().contains(device)) return CLR_INVALID;
  auto target = dc->Target();
  QPoint at = device + dc->origin;
  // Wraps just the one row holding the pixel in a QImage, without copying it, so the image format
  // decides how the pixel is decoded. Asking Row for the address leaves the row order to the
  // surface.
  QImage row(target->Row(at.y()), target->Width(), 1, target->Memory().bytesPerLine(), target->Format());
  return ToColorRef(row.pixel(at.x(), 0));
}

BOOL FillRgn(HDC dc, HRGN region, HBRUSH brush) {
  auto r = GdiObjects::FindAs<RegionObject>(region, OBJ_REGION);
  if (!r) return FALSE;
  DcPainter d(dc);
  if (!d.Ok()) return FALSE;
  // The region is taken in logical coordinates, because the painter already applies the DC's
  // origins.
  FillRegionRects(d.Painter(), r->region, d.Brush(brush));
  return TRUE;
}

BOOL FrameRgn(HDC dc, HRGN region, HBRUSH brush, int width, int height) {
  auto r = GdiObjects::FindAs<RegionObject>(region, OBJ_REGION);
  if (!r || width < 0 || height < 0) return FALSE;
  DcPainter d(dc);
  if (!d.Ok()) return FALSE;
  // A pixel is inside if the region also covers the points width to its left and right and height
  // above and below. For a square covering 0 to 9 with width and height 2, the inside is 2 to 7,
  // leaving a two-pixel frame.
  QRegion inner = r->region;
  // The loop visits -width, 0 and width. The step is at least 1 because a width of 0 would
  // otherwise never end; it then runs once and trims nothing.
  for (int dx = -width; dx <= width; dx += std::max(1, width)) inner &= r->region.translated(dx, 0);
  for (int dy = -height; dy <= height; dy += std::max(1, height)) inner &= r->region.translated(0, dy);
  FillRegionRects(d.Painter(), r->region - inner, d.Brush(brush));
  return TRUE;
}

BOOL InvertRgn(HDC dc, HRGN region) {
  auto r = GdiObjects::FindAs<RegionObject>(region, OBJ_REGION);
  if (!r) return FALSE;
  DcPainter d(dc);
  if (!d.Ok()) return FALSE;
  d.Painter().setCompositionMode(QPainter::RasterOp_NotDestination);
  // A QRegion's rectangles do not overlap, so each pixel is inverted once.
  FillRegionRects(d.Painter(), r->region, QBrush(Qt::black));
  return TRUE;
}
}
