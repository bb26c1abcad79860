/*
 * Keeps each window's update region and hands out device contexts for painting it. Invalidating
 * adds to the region through AddUpdate, which tells the window's queue; the resulting WM_PAINT
 * leads to BeginPaint, which takes the region and clips the DC to it, and EndPaint finishes.
 * Windows have no surface of their own here: each DC draws into the surface of the top-level
 * window, offset and clipped. The recursive user lock guards the window state and is released
 * before messages are sent.
 */
#include <Gdi/GdiBridge.h>

#include <QPainter>

#include <mutex>

#include "MenuHooks.h"
#include "ThreadQueue.h"
#include "WindowDispatch.h"
#include "WindowObject.h"

namespace {
// Adds region (client coordinates) to the window's update region, and to children that it covers when
// the window does not clip them.
void AddUpdate(Window* w, const QRegion& region, bool erase, bool allChildren) {
  QRegion clipped = region & QRegion(QRect(QPoint(0, 0), w->ClientInWindow().size()));
  if (!clipped.isEmpty()) {
    w->update |= clipped;
    // Once requested, erasing stays requested: a later invalidation without erase does not cancel
    // it.
    w->erase = w->erase || erase;
    NotifyPaint(w->handle);
  }
  if (!allChildren && (w->style & WS_CLIPCHILDREN)) return;
  for (HWND h : w->children) {
    Window* c = FindWindowObject(h);
    if (!c || !(c->style & WS_VISIBLE)) continue;
    // Moves the region into the child's client coordinates. For a child at (10, 20) whose client
    // area starts 2 pixels in, the parent's point (15, 30) becomes (3, 8). Clipping to the child
    // happens in the recursive call.
    QRegion part = region.translated(-c->rect.topLeft() - c->ClientInWindow().topLeft());
    if (!part.isEmpty()) AddUpdate(c, part, erase, allChildren);
  }
}

QRegion RectRegion(const Window* w, const RECT* rect) {
  if (!rect) return QRegion(QRect(QPoint(0, 0), w->ClientInWindow().size()));
  // A RECT excludes its right and bottom edge while QRect's corner points are included, hence the
  // - 1: {0, 0, 10, 5} becomes (0, 0) to (9, 4), which is 10 by 5 pixels.
  return QRegion(QRect(QPoint(rect->left, rect->top), QPoint(rect->right - 1, rect->bottom - 1)));
}

HDC MakeDC(HWND hwnd, bool whole, const QRegion* limit) {
  std::lock_guard<std::recursive_mutex> guard(UserLock());
  Window* w = FindWindowObject(hwnd);
  if (!w) return nullptr;
  Window* top = TopLevelOf(w);
  if (!top || !top->surface) return nullptr;
  QPoint topOrigin = WindowOriginOnScreen(top);
  if (whole) {
    QPoint origin = WindowOriginOnScreen(w) - topOrigin;
    // For a whole-window DC the origin is the window corner, so the visible client part is shifted
    // into window coordinates. The frame, everything outside the client rectangle, is then added,
    // and a window region cuts the result.
    QRegion visible = VisibleClientRegion(w, false).translated(w->ClientInWindow().topLeft());
    visible |= QRegion(QRect(QPoint(0, 0), w->rect.size())) - QRegion(w->ClientInWindow());
    if (w->hasRegion) visible &= w->region;
    return GdiCreateSurfaceDC(top->surface, origin, &visible, hwnd);
  }
  QPoint origin = ClientOriginOnScreen(w) - topOrigin;
  QRegion visible = VisibleClientRegion(w, (w->style & WS_CLIPCHILDREN) != 0);
  // BeginPaint passes the update region here, so drawing outside the invalid part has no effect.
  if (limit) visible &= *limit;
  return GdiCreateSurfaceDC(top->surface, origin, &visible, hwnd);
}

HBRUSH ClassBrush(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> guard(UserLock());
  Window* w = FindWindowObject(hwnd);
  if (!w) return nullptr;
  HBRUSH b = w->cls->background;
  // Brushes given as COLOR_* + 1.
  if (b && reinterpret_cast<uintptr_t>(b) <= 31) return GetSysColorBrush(static_cast<int>(reinterpret_cast<uintptr_t>(b)) - 1);
  return b;
}
}  // namespace

HBRUSH WindowClassBrush(HWND hwnd) { return ClassBrush(hwnd); }

namespace {
// GDI+ (built before this layer) opens window DCs through these.
const bool hooked = [] {
  GdiSetWindowDcHooks(GdiWindowDcHooks{&GetDC, &ReleaseDC});
  return true;
}();
}  // namespace

extern "C" {
HDC GetDC(HWND hwnd) { return MakeDC(hwnd, false, nullptr); }
HDC GetWindowDC(HWND hwnd) { return MakeDC(hwnd, true, nullptr); }

int ReleaseDC(HWND hwnd, HDC dc) {
  // The DC must have been made for this very window, otherwise it is left alone and 0 is returned.
  if (!dc || GdiDCWindow(dc) != hwnd) return 0;
  DeleteDC(dc);
  WindowPixelsChanged(hwnd);
  return 1;
}

HWND WindowFromDC(HDC dc) { return GdiDCWindow(dc); }

HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps) {
  if (!ps) return nullptr;
  QRegion update;
  bool erase;
  {
    std::lock_guard<std::recursive_mutex> guard(UserLock());
    Window* w = FindWindowObject(hwnd);
    if (!w) return nullptr;
    update = w->update;
    erase = w->erase;
    // The region is cleared before any painting starts, so an invalidation made during
    // WM_ERASEBKGND or the drawing collects in a fresh region.
    w->update = QRegion();
    w->erase = false;
  }
  CaretBeforePaint(hwnd);
  HDC dc = MakeDC(hwnd, false, &update);
  *ps = PAINTSTRUCT{};
  ps->hdc = dc;
  QRect box = update.boundingRect();
  // QRect's right and bottom are the last pixels inside, so 1 is added to get the exclusive edges
  // of a RECT.
  ps->rcPaint = update.isEmpty() ? RECT{0, 0, 0, 0} : RECT{box.left(), box.top(), box.right() + 1, box.bottom() + 1};
  // fErase stays true when the procedure answers 0, which tells the painter that the background
  // still has to be drawn.
  if (dc && erase) ps->fErase = !SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  return dc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  if (!ps) return FALSE;
  if (ps->hdc) DeleteDC(ps->hdc);
  CaretAfterPaint(hwnd);
  WindowPixelsChanged(hwnd);
  return TRUE;
}

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  std::lock_guard<std::recursive_mutex> guard(UserLock());
  if (!hwnd) {
    // The recursive lock allows this nested call. The same rectangle is applied to every top-level
    // window in that window's own client coordinates.
    for (HWND top : TopLevelWindows()) InvalidateRect(top, rect, erase);
    return TRUE;
  }
  Window* w = FindWindowObject(hwnd);
  if (!w) return FALSE;
  AddUpdate(w, RectRegion(w, rect), erase != FALSE, false);
  return TRUE;
}

BOOL InvalidateRgn(HWND hwnd, HRGN region, BOOL erase) {
  std::lock_guard<std::recursive_mutex> guard(UserLock());
  Window* w = FindWindowObject(hwnd);
  if (!w) return FALSE;
  bool ok = true;
  // No region means the whole client area; a handle that cannot be turned into a region makes the
  // call fail without invalidating.
  QRegion r = region ? GdiRegion(region, &ok) : RectRegion(w, nullptr);
  if (!ok) return FALSE;
  AddUpdate(w, r, erase != FALSE, false);
  return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
  std::lock_guard<std::recursive_mutex> guard(UserLock());
  Window* w = FindWindowObject(hwnd);
  if (!w) return FALSE;
  w->update -= RectRegion(w, rect);
  // With nothing left to paint, a pending erase request must not carry over to the next
  // invalidation.
  if (w->update.isEmpty()) w->erase = false;
  return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase) {
  bool pending;
  {
    std::lock_guard<std::recursive_mutex> guard(UserLock());
    Window* w = FindWindowObject(hwnd);
    if (!w) return FALSE;
    QRect box = w->update.boundingRect();
    pending = !w->update.isEmpty();
    // Only reports the bounding box; the update region stays pending for BeginPaint.
    if (rect) *rect = pending ? RECT{box.left(), box.top(), box.right() + 1, box.bottom() + 1} : RECT{0, 0, 0, 0};
  }
  if (pending && erase) {
    HDC dc = GetDC(hwnd);
    SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    ReleaseDC(hwnd, dc);
  }
  return pending;
}

BOOL UpdateWindow(HWND hwnd) {
  std::vector<HWND> order;
  {
    std::lock_guard<std::recursive_mutex> guard(UserLock());
    Window* w = FindWindowObject(hwnd);
    if (!w) return FALSE;
    // The window and then its descendants, parents first.
    std::vector<HWND> pending{hwnd};
    // Goes level by level, adding children in reverse. A window P with children A and B, where A
    // holds A1, gives P, B, A, A1.
    while (!pending.empty()) {
      HWND h = pending.front();
      pending.erase(pending.begin());
      order.push_back(h);
      Window* cur = FindWindowObject(h);
      if (cur) pending.insert(pending.end(), cur->children.rbegin(), cur->children.rend());
    }
  }
  for (HWND h : order) {
    bool needs;
    {
      std::lock_guard<std::recursive_mutex> guard(UserLock());
      // Each handle is looked up afresh, because an earlier WM_PAINT may have destroyed, hidden or
      // already painted the window.
      Window* w = FindWindowObject(h);
      needs = w && !w->update.isEmpty() && IsVisibleChain(w);
    }
    // Sent, not posted, so the painting is finished when UpdateWindow returns.
    if (needs) SendMessageW(h, WM_PAINT, 0, 0);
  }
  return TRUE;
}

BOOL RedrawWindow(HWND hwnd, const RECT* update, HRGN region, UINT flags) {
  if (!hwnd) return FALSE;
  {
    std::lock_guard<std::recursive_mutex> guard(UserLock());
    Window* w = FindWindowObject(hwnd);
    if (!w) return FALSE;
    bool ok = true;
    // A region takes precedence over the rectangle; with neither, the whole client area is meant.
    QRegion r = region ? GdiRegion(region, &ok) : RectRegion(w, update);
    if (!ok) return FALSE;
    if (flags & RDW_INVALIDATE) AddUpdate(w, r, (flags & RDW_ERASE) != 0, (flags & RDW_ALLCHILDREN) != 0);
    // Runs after the invalidation, so with both flags set the area ends up valid in this window.
    if (flags & RDW_VALIDATE) {
      w->update -= r;
      if (flags & RDW_NOERASE) w->erase = false;
    }
    if (flags & RDW_FRAME) NotifyPaint(hwnd);
  }
  // Sent after the lock is released; a wParam of 1 asks for the entire frame.
  if (flags & RDW_FRAME) SendMessageW(hwnd, WM_NCPAINT, 1, 0);
  if (flags & RDW_UPDATENOW) UpdateWindow(hwnd);
  else if (flags & RDW_ERASENOW) {
    RECT dummy;
    GetUpdateRect(hwnd, &dummy, TRUE);
  }
  return TRUE;
}
}
