/*
 * Keeps a device context's selections balanced and works out where its drawing lands. Target picks
 * the pixels, Extent and DeviceClip derive size and clip from them, and Begin combines these into
 * a ready painter. Surface coordinates are device coordinates plus origin, and device coordinates
 * are logical ones plus Offset.
 */
#include "DcObject.h"

#include "BitmapObject.h"

DcObject::DcObject(bool isMemory) : GdiObject(isMemory ? OBJ_MEMDC : OBJ_DC), memory(isMemory) {
  Select(StockObject(BLACK_PEN), OBJ_PEN);
  Select(StockObject(WHITE_BRUSH), OBJ_BRUSH);
  Select(StockObject(SYSTEM_FONT), OBJ_FONT);
  if (memory) Select(StockBitmap(), OBJ_BITMAP);
}

DcObject::~DcObject() {
  auto release = [](const DcState& s) {
    for (HGDIOBJ h : {s.pen, s.brush, s.font, s.bitmap})
      if (h) GdiObjects::SelectCount(h, -1);
  };
  release(state);
  for (const DcState& s : saved) release(s);
}

HGDIOBJ DcObject::Select(HGDIOBJ object, DWORD type) {
  HGDIOBJ* slot = type == OBJ_PEN     ? &state.pen
                  : type == OBJ_BRUSH ? &state.brush
                  : type == OBJ_FONT  ? &state.font
                                      : &state.bitmap;
  HGDIOBJ previous = *slot;
  // Selecting the current object again must leave its count alone.
  if (previous == object) return previous;
  GdiObjects::SelectCount(object, 1);
  if (previous) GdiObjects::SelectCount(previous, -1);
  *slot = object;
  return previous;
}

std::shared_ptr<ImageSurface> DcObject::Target() const {
  if (!memory) return surface;
  auto bitmap = GdiObjects::FindAs<BitmapObject>(state.bitmap, OBJ_BITMAP);
  return bitmap ? bitmap->surface : nullptr;
}

QSize DcObject::Extent() const {
  auto target = Target();
  if (!target) return QSize();
  if (memory) return QSize(target->Width(), target->Height());
  return hasVisible ? visible.boundingRect().size() : QSize(target->Width() - origin.x(), target->Height() - origin.y());
}

QRegion DcObject::DeviceClip() const {
  auto target = Target();
  if (!target) return QRegion();
  // The surface is expressed in DC coordinates: with origin (10, 20), a 100 by 50 surface starts
  // at (-10, -20).
  QRegion area = QRegion(QRect(-origin.x(), -origin.y(), target->Width(), target->Height()));
  if (hasVisible) area &= visible;
  if (state.hasClip) area &= state.clip;
  return area;
}

bool DcObject::Begin(SurfacePainter& painter) const {
  auto target = Target();
  if (!target || !target->BeginPaint(painter)) return false;
  painter.translate(origin);
  // The clip is in device coordinates, so it must be set between the two translations; after the
  // second it would shift with the logical origin.
  painter.setClipRegion(DeviceClip());
  painter.translate(Offset());
  return true;
}
