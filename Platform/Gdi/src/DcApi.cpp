/*
 * Implements the handle-based calls that create, configure, save and delete device contexts. Calls
 * go through FindDc, which turns a handle into a shared DcObject or reports an invalid handle, and
 * then read or change that object's state. Selected pens, brushes, fonts and bitmaps carry a
 * select count, and selecting, saving and restoring must keep it equal to the number of states
 * that hold the handle. The setters only store values; they take effect when a painter is next
 * opened or a shape is drawn.
 */
#include <Gdi/GdiBridge.h>
#include <Gdi/WinGdi.h>
#include <Win32/WinError.h>

#include "BitmapObject.h"
#include "DcObject.h"
#include "RegionObject.h"

std::shared_ptr<DcObject> FindDc(HDC dc) {
  auto object = GdiObjects::Find(dc);
  // The type check covers both window and memory DCs and must come before the static cast, which
  // checks nothing itself. The returned shared_ptr keeps the DC alive while the caller works with
  // it.
  if (!object || (object->Type() != OBJ_DC && object->Type() != OBJ_MEMDC)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return std::static_pointer_cast<DcObject>(object);
}

HDC GdiCreateSurfaceDC(std::shared_ptr<ImageSurface> surface, QPoint origin, const QRegion* visible, HWND window) {
  auto dc = std::make_shared<DcObject>(false);
  dc->surface = std::move(surface);
  dc->origin = origin;
  // A null visible region means no limit beyond the surface, whereas an empty one clips everything
  // away. The hasVisible flag keeps the two cases apart.
  if (visible) {
    dc->visible = *visible;
    dc->hasVisible = true;
  }
  dc->window = window;
  return static_cast<HDC>(GdiObjects::Add(std::move(dc)));
}

HWND GdiDCWindow(HDC handle) {
  auto dc = FindDc(handle);
  return dc ? dc->window : nullptr;
}

bool GdiBeginDCPainter(HDC handle, SurfacePainter& painter) {
  auto dc = FindDc(handle);
  return dc && dc->Begin(painter);
}

std::shared_ptr<ImageSurface> GdiDCSurface(HDC handle) {
  auto dc = FindDc(handle);
  return dc ? dc->Target() : nullptr;
}

extern "C" {
HDC CreateCompatibleDC(HDC) {
  return static_cast<HDC>(GdiObjects::Add(std::make_shared<DcObject>(true)));
}

BOOL DeleteDC(HDC handle) {
  // The type check stops this call from removing a pen, bitmap or other object whose handle is
  // passed in by mistake.
  if (!FindDc(handle)) return FALSE;
  return GdiObjects::Remove(handle) ? TRUE : FALSE;
}

HGDIOBJ SelectObject(HDC handle, HGDIOBJ object) {
  auto dc = FindDc(handle);
  auto target = GdiObjects::Find(object);
  if (!dc || !target) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  switch (target->Type()) {
    case OBJ_PEN:
    case OBJ_BRUSH:
    case OBJ_FONT:
      return dc->Select(object, target->Type());
    case OBJ_BITMAP:
      // Only memory DCs draw on a selected bitmap; a window DC draws on the surface it was created
      // with.
      if (!dc->memory) return nullptr;
      // A bitmap with a select count above zero is refused unless it is the stock one or already
      // current in this DC. States stored by SaveDC count too, so a bitmap held only by a saved
      // level is also refused.
      if (target->selected > 0 && !target->stock && dc->state.bitmap != object) return nullptr;  // in another DC
      return dc->Select(object, OBJ_BITMAP);
    case OBJ_REGION:
      // For a region the result is the integer code from SelectClipRgn cast to a handle, not a
      // previous object, so callers must not select it back.
      return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(SelectClipRgn(handle, static_cast<HRGN>(object))));
    default:
      return nullptr;
  }
}

HGDIOBJ GetCurrentObject(HDC handle, UINT type) {
  auto dc = FindDc(handle);
  if (!dc) return nullptr;
  switch (type) {
    case OBJ_PEN: return dc->state.pen;
    case OBJ_BRUSH: return dc->state.brush;
    case OBJ_FONT: return dc->state.font;
    case OBJ_BITMAP: return dc->state.bitmap;
    default: return nullptr;
  }
}

int SaveDC(HDC handle) {
  auto dc = FindDc(handle);
  if (!dc) return 0;
  // The saved copy holds the same four handles as the live state, so each one gets a second count.
  // RestoreDC or the destructor gives it back.
  for (HGDIOBJ h : {dc->state.pen, dc->state.brush, dc->state.font, dc->state.bitmap})
    if (h) GdiObjects::SelectCount(h, 1);
  dc->saved.push_back(dc->state);
  // The result is the new depth, so the first save returns 1, and that number can be passed to
  // RestoreDC.
  return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC handle, int level) {
  auto dc = FindDc(handle);
  if (!dc) return FALSE;
  int count = static_cast<int>(dc->saved.size());
  // Positive levels count from the bottom and negative ones from the top. With three saved states,
  // level 1 gives index 0 and level -1 gives index 2; level 0 gives index -1 and is rejected.
  int index = level < 0 ? count + level : level - 1;
  if (index < 0 || index >= count) return FALSE;
  // Only the live state's counts are dropped here. The restored state already owns the counts
  // taken when it was saved, so line order aside, nothing is added for it.
  for (HGDIOBJ h : {dc->state.pen, dc->state.brush, dc->state.font, dc->state.bitmap})
    if (h) GdiObjects::SelectCount(h, -1);
  dc->state = dc->saved[index];
  // Levels above the restored one are thrown away, so their counts must be released before resize
  // discards the handles. The restored level leaves the stack as well.
  for (int i = index + 1; i < count; ++i)
    for (HGDIOBJ h : {dc->saved[i].pen, dc->saved[i].brush, dc->saved[i].font, dc->saved[i].bitmap})
      if (h) GdiObjects::SelectCount(h, -1);
  dc->saved.resize(index);
  return TRUE;
}

int GetDeviceCaps(HDC handle, int index) {
  auto dc = FindDc(handle);
  // The resolution and colour answers do not depend on the DC, so they are given even when the
  // handle is invalid; only the sizes then become 0.
  switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    case HORZRES: return dc ? dc->Extent().width() : 0;
    case VERTRES: return dc ? dc->Extent().height() : 0;
    default: return 0;
  }
}

// Generates a setter that returns the previous value, or the failure value for a bad handle. The
// new value is stored without a range check, so attributes that need one have handwritten setters
// below.
#define MC_DC_SETTER(Name, Type, field, failure)  \
  Type Name(HDC handle, Type value) {             \
    auto dc = FindDc(handle);                     \
    if (!dc) return failure;                      \
    Type old = static_cast<Type>(dc->state.field); \
    dc->state.field = value;                      \
    return old;                                   \
  }
#define MC_DC_GETTER(Name, Type, field, failure) \
  Type Name(HDC handle) {                        \
    auto dc = FindDc(handle);                    \
    return dc ? static_cast<Type>(dc->state.field) : failure; \
  }

MC_DC_SETTER(SetTextColor, COLORREF, text, CLR_INVALID)
MC_DC_GETTER(GetTextColor, COLORREF, text, CLR_INVALID)
MC_DC_SETTER(SetBkColor, COLORREF, bk, CLR_INVALID)
MC_DC_GETTER(GetBkColor, COLORREF, bk, CLR_INVALID)
MC_DC_GETTER(GetBkMode, int, bkMode, 0)
MC_DC_GETTER(GetROP2, int, rop2, 0)
MC_DC_GETTER(GetStretchBltMode, int, stretchMode, 0)
MC_DC_SETTER(SetTextAlign, UINT, textAlign, GDI_ERROR)
MC_DC_GETTER(GetTextAlign, UINT, textAlign, GDI_ERROR)
MC_DC_SETTER(SetDCBrushColor, COLORREF, dcBrush, CLR_INVALID)
MC_DC_SETTER(SetDCPenColor, COLORREF, dcPen, CLR_INVALID)

int SetBkMode(HDC handle, int mode) {
  // Zero is the failure result, and an unknown mode is refused before the DC is touched, leaving
  // the old mode in force.
  if (mode != TRANSPARENT && mode != OPAQUE) return 0;
  auto dc = FindDc(handle);
  if (!dc) return 0;
  int old = dc->state.bkMode;
  dc->state.bkMode = mode;
  return old;
}

int SetROP2(HDC handle, int mode) {
  // This relies on the mix modes being consecutive numbers from R2_BLACK to R2_WHITE.
  if (mode < R2_BLACK || mode > R2_WHITE) return 0;
  auto dc = FindDc(handle);
  if (!dc) return 0;
  int old = dc->state.rop2;
  dc->state.rop2 = mode;
  return old;
}

int SetStretchBltMode(HDC handle, int mode) {
  if (mode < BLACKONWHITE || mode > HALFTONE) return 0;
  auto dc = FindDc(handle);
  if (!dc) return 0;
  int old = dc->state.stretchMode;
  dc->state.stretchMode = mode;
  return old;
}

int SetPolyFillMode(HDC handle, int mode) {
  if (mode != ALTERNATE && mode != WINDING) return 0;
  auto dc = FindDc(handle);
  if (!dc) return 0;
  int old = dc->state.polyFill;
  dc->state.polyFill = mode;
  return old;
}

// One routine serves both origins through a pointer to member. The old value is written out before
// the change: with origin (5, 5), a relative move by (3, -2) reports (5, 5) and stores (8, 3).
static BOOL SetOrigin(HDC handle, QPoint DcState::*field, int x, int y, LPPOINT old, bool relative) {
  auto dc = FindDc(handle);
  if (!dc) return FALSE;
  QPoint& origin = dc->state.*field;
  if (old) *old = POINT{origin.x(), origin.y()};
  origin = relative ? origin + QPoint(x, y) : QPoint(x, y);
  return TRUE;
}

BOOL SetViewportOrgEx(HDC dc, int x, int y, LPPOINT old) {
  return SetOrigin(dc, &DcState::viewportOrg, x, y, old, false);
}
BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, LPPOINT old) {
  return SetOrigin(dc, &DcState::viewportOrg, dx, dy, old, true);
}
BOOL SetWindowOrgEx(HDC dc, int x, int y, LPPOINT old) { return SetOrigin(dc, &DcState::windowOrg, x, y, old, false); }
BOOL GetViewportOrgEx(HDC handle, LPPOINT origin) {
  auto dc = FindDc(handle);
  if (!dc || !origin) return FALSE;
  *origin = POINT{dc->state.viewportOrg.x(), dc->state.viewportOrg.y()};
  return TRUE;
}
BOOL GetWindowOrgEx(HDC handle, LPPOINT origin) {
  auto dc = FindDc(handle);
  if (!dc || !origin) return FALSE;
  *origin = POINT{dc->state.windowOrg.x(), dc->state.windowOrg.y()};
  return TRUE;
}
BOOL GetCurrentPositionEx(HDC handle, LPPOINT position) {
  auto dc = FindDc(handle);
  if (!dc || !position) return FALSE;
  *position = POINT{dc->state.position.x(), dc->state.position.y()};
  return TRUE;
}
}
