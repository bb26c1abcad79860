/*
 * Creates, combines and queries regions, and applies them as the clip of a device context. A
 * region handle leads to a RegionObject whose QRegion is replaced or moved in place, so the handle
 * stays the same. The clip is held in the DC's state as a separate QRegion with a hasClip flag.
 * GDI excludes the right and bottom edges while QRect's right() and bottom() include them, which
 * is why 1 is subtracted on the way in and added on the way out.
 */
#include <Gdi/GdiBridge.h>
#include <Gdi/WinGdi.h>
#include <Win32/WinError.h>

#include <QPainterPath>
#include <QPolygon>

#include "DcObject.h"
#include "RegionObject.h"

namespace {
std::shared_ptr<RegionObject> FindRegion(HRGN handle) {
  return GdiObjects::FindAs<RegionObject>(handle, OBJ_REGION);
}

HRGN AddRegion(QRegion region) {
  return static_cast<HRGN>(GdiObjects::Add(std::make_shared<RegionObject>(std::move(region))));
}

// Accepts corners in either order: left 10 and right 4 become the pixels 4 to 9, a width of 6.
// Equal edges give an empty rectangle, which callers test with isEmpty().
QRect Normalized(int left, int top, int right, int bottom) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

// Regions of curved shapes: the pixels whose centres lie inside the outline.
QRegion PathRegion(const QPainterPath& path, const QRect& bounds) {
  QRegion region;
  for (int y = bounds.top(); y <= bounds.bottom(); ++y) {
    int start = -1;
    // The extra column past the right edge counts as outside, so a row covered from 3 up to a
    // right edge of 6 closes at x = 7 as QRect(3, y, 4, 1).
    for (int x = bounds.left(); x <= bounds.right() + 1; ++x) {
      bool inside = x <= bounds.right() && path.contains(QPointF(x + 0.5, y + 0.5));
      if (inside && start < 0) start = x;
      if (!inside && start >= 0) {
        region += QRect(start, y, x - start, 1);
        start = -1;
      }
    }
  }
  return region;
}
}  // namespace

// Both a bad handle and an empty region return an empty QRegion; only ok tells them apart.
QRegion GdiRegion(HRGN handle, bool* ok) {
  auto region = FindRegion(handle);
  if (ok) *ok = region != nullptr;
  return region ? region->region : QRegion();
}

HRGN GdiCreateRegion(const QRegion& region) { return AddRegion(region); }

extern "C" {
HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  QRect r = Normalized(left, top, right, bottom);
  // An empty rectangle still yields a real region object, so its handle can serve as the target of
  // CombineRgn.
  return AddRegion(r.isEmpty() ? QRegion() : QRegion(r));
}

HRGN CreateRectRgnIndirect(const RECT* rect) {
  if (!rect) return nullptr;
  return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

HRGN CreateEllipticRgn(int left, int top, int right, int bottom) {
  QRect r = Normalized(left, top, right, bottom);
  QPainterPath path;
  path.addEllipse(QRectF(r.left(), r.top(), r.width(), r.height()));
  return AddRegion(PathRegion(path, r));
}

HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int width, int height) {
  QRect r = Normalized(left, top, right, bottom);
  QPainterPath path;
  // The arguments are the full width and height of the corner ellipse, while Qt wants radii: 20
  // becomes 10.
  path.addRoundedRect(QRectF(r.left(), r.top(), r.width(), r.height()), width / 2.0, height / 2.0);
  return AddRegion(PathRegion(path, r));
}

HRGN CreatePolygonRgn(const POINT* points, int count, int mode) {
  if (!points || count < 2 || (mode != ALTERNATE && mode != WINDING)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  QPolygon polygon;
  for (int i = 0; i < count; ++i) polygon << QPoint(points[i].x, points[i].y);
  // The modes differ where the outline crosses itself: the centre of a five-pointed star is filled
  // with WINDING and left out with ALTERNATE.
  return AddRegion(QRegion(polygon, mode == WINDING ? Qt::WindingFill : Qt::OddEvenFill));
}

int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode) {
  auto target = FindRegion(dest);
  auto first = FindRegion(a);
  if (!target || !first) return ERROR;
  // A copy is settled before b is looked up, so b may be null in this mode.
  if (mode == RGN_COPY) {
    target->region = first->region;
    return target->Complexity();
  }
  auto second = FindRegion(b);
  if (!second) return ERROR;
  // Each result is computed in full before it is assigned, so dest may be the same region as a or
  // b. An unknown mode leaves dest unchanged.
  switch (mode) {
    case RGN_AND: target->region = first->region & second->region; break;
    case RGN_OR: target->region = first->region | second->region; break;
    case RGN_XOR: target->region = first->region ^ second->region; break;
    case RGN_DIFF: target->region = first->region - second->region; break;
    default: return ERROR;
  }
  return target->Complexity();
}

BOOL SetRectRgn(HRGN handle, int left, int top, int right, int bottom) {
  auto region = FindRegion(handle);
  if (!region) return FALSE;
  QRect r = Normalized(left, top, right, bottom);
  region->region = r.isEmpty() ? QRegion() : QRegion(r);
  return TRUE;
}

int OffsetRgn(HRGN handle, int dx, int dy) {
  auto region = FindRegion(handle);
  if (!region) return ERROR;
  region->region.translate(dx, dy);
  return region->Complexity();
}

int GetRgnBox(HRGN handle, LPRECT rect) {
  auto region = FindRegion(handle);
  if (!region || !rect) return ERROR;
  // The box has inclusive edges: a region over pixels 0 to 9 has right() 9 and is reported with
  // right 10.
  QRect box = region->region.boundingRect();
  *rect = box.isEmpty() ? RECT{0, 0, 0, 0} : RECT{box.left(), box.top(), box.right() + 1, box.bottom() + 1};
  return region->Complexity();
}

BOOL PtInRegion(HRGN handle, int x, int y) {
  auto region = FindRegion(handle);
  return region && region->region.contains(QPoint(x, y));
}

BOOL RectInRegion(HRGN handle, const RECT* rect) {
  auto region = FindRegion(handle);
  if (!region || !rect) return FALSE;
  QRect r = Normalized(rect->left, rect->top, rect->right, rect->bottom);
  // A rectangle that merely touches the region does not count: one that ends at x = 10 covers
  // pixels up to 9.
  return !r.isEmpty() && region->region.intersects(r);
}

BOOL EqualRgn(HRGN a, HRGN b) {
  auto first = FindRegion(a);
  auto second = FindRegion(b);
  // ERROR is zero in GDI, so a bad handle reads as not equal.
  if (!first || !second) return ERROR;
  return first->region == second->region;
}

int ExtSelectClipRgn(HDC handle, HRGN region, int mode) {
  auto dc = FindDc(handle);
  if (!dc) return ERROR;
  if (!region) {
    // A null region means "remove the clip", which makes sense only for a copy; combining with it
    // fails.
    if (mode != RGN_COPY) return ERROR;
    dc->state.hasClip = false;
    dc->state.clip = QRegion();
  } else {
    auto r = FindRegion(region);
    if (!r) return ERROR;
    // Without a clip the combination starts from the DC's whole extent. On a surface 100 wide,
    // RGN_DIFF with its left 50 columns leaves the right half.
    QRegion current = dc->state.hasClip ? dc->state.clip : QRegion(QRect(QPoint(0, 0), dc->Extent()));
    switch (mode) {
      // The clip is a copy, so later changes to the region object do not affect it.
      case RGN_COPY: dc->state.clip = r->region; break;
      case RGN_AND: dc->state.clip = current & r->region; break;
      case RGN_OR: dc->state.clip = current | r->region; break;
      case RGN_XOR: dc->state.clip = current ^ r->region; break;
      case RGN_DIFF: dc->state.clip = current - r->region; break;
      default: return ERROR;
    }
    dc->state.hasClip = true;
  }
  // The returned class describes DeviceClip(), not just the clip stored above.
  QRegion effective = dc->DeviceClip();
  return effective.isEmpty() ? NULLREGION : effective.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

int SelectClipRgn(HDC dc, HRGN region) { return ExtSelectClipRgn(dc, region, RGN_COPY); }

static int ChangeClipRect(HDC handle, int left, int top, int right, int bottom, bool intersect) {
  auto dc = FindDc(handle);
  if (!dc) return ERROR;
  // Only rectangles given as coordinates are shifted. With an offset of (5, 5), 0 to 10 becomes 5
  // to 15, whereas ExtSelectClipRgn takes a region's pixels as they are.
  QRect r = Normalized(left, top, right, bottom).translated(dc->Offset());  // logical to device
  QRegion current = dc->state.hasClip ? dc->state.clip : QRegion(QRect(QPoint(0, 0), dc->Extent()));
  dc->state.clip = intersect ? current & QRegion(r) : current - QRegion(r);
  dc->state.hasClip = true;
  QRegion effective = dc->DeviceClip();
  return effective.isEmpty() ? NULLREGION : effective.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

int IntersectClipRect(HDC dc, int left, int top, int right, int bottom) {
  return ChangeClipRect(dc, left, top, right, bottom, true);
}

int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom) {
  return ChangeClipRect(dc, left, top, right, bottom, false);
}

int GetClipBox(HDC handle, LPRECT rect) {
  auto dc = FindDc(handle);
  if (!dc || !rect) return ERROR;
  QRegion clip = dc->DeviceClip();
  // Shifts back from device to logical coordinates, the reverse of ChangeClipRect.
  QRect box = clip.boundingRect().translated(-dc->Offset());
  *rect = clip.isEmpty() ? RECT{0, 0, 0, 0} : RECT{box.left(), box.top(), box.right() + 1, box.bottom() + 1};
  return clip.isEmpty() ? NULLREGION : clip.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

int GetClipRgn(HDC handle, HRGN region) {
  auto dc = FindDc(handle);
  auto r = FindRegion(region);
  // The result has three values: -1 for a bad handle, 0 when no clip is set, with the region left
  // alone, and 1 when the clip was copied.
  if (!dc || !r) return -1;
  if (!dc->state.hasClip) return 0;
  r->region = dc->state.clip;
  return 1;
}
}
