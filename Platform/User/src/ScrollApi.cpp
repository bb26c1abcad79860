#include <Gdi/GdiBridge.h>
#include <User/WinUser.h>

#include <QRect>
#include <QRegion>

#include <vector>

#include "MenuHooks.h"
#include "WindowObject.h"

extern "C" {
int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* rect, const RECT* clip, HRGN update, LPRECT updateRect,
                   UINT flags) {
  RECT client;
  if (!GetClientRect(hwnd, &client)) return ERROR;
  RECT area = rect ? *rect : client;
  QRect box(QPoint(area.left, area.top), QPoint(area.right - 1, area.bottom - 1));
  if (clip) box &= QRect(QPoint(clip->left, clip->top), QPoint(clip->right - 1, clip->bottom - 1));
  if (box.isEmpty()) return NULLREGION;
  // Only pixels that show can move: what lies under the parent's edge or beyond the top-level window is
  // another window's picture (or nothing), so the places it would land on are painted afresh instead.
  QRegion visible;
  {
    std::lock_guard<std::recursive_mutex> guard(UserLock());
    Window* w = FindWindowObject(hwnd);
    if (!w) return ERROR;
    visible = VisibleClientRegion(w, false);
  }
  const QRegion moved = (QRegion(box) & visible).translated(dx, dy) & QRegion(box);
  // The pixels move inside the box (without the caret); BitBlt reads its source before it writes.
  CaretBeforePaint(hwnd);
  HDC dc = GetDC(hwnd);
  if (dc) {
    HRGN keep = GdiCreateRegion(moved);
    ExtSelectClipRgn(dc, keep, RGN_AND);
    DeleteObject(keep);
    BitBlt(dc, box.left() + dx, box.top() + dy, box.width(), box.height(), dc, box.left(), box.top(), SRCCOPY);
    ReleaseDC(hwnd, dc);
  }
  CaretAfterPaint(hwnd);
  const QRegion uncovered = (QRegion(box) & visible) - moved;
  if ((flags & SW_SCROLLCHILDREN) || !rect) {
    std::vector<HWND> children;
    for (HWND c = GetWindow(hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) children.push_back(c);
    for (HWND c : children) {
      RECT r;
      GetWindowRect(c, &r);
      POINT p{r.left, r.top};
      ScreenToClient(hwnd, &p);
      SetWindowPos(c, nullptr, p.x + dx, p.y + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    }
  }
  if (update) {
    HRGN made = CreateRectRgn(0, 0, 0, 0);
    for (const QRect& r : uncovered) {
      HRGN piece = CreateRectRgn(r.left(), r.top(), r.right() + 1, r.bottom() + 1);
      CombineRgn(made, made, piece, RGN_OR);
      DeleteObject(piece);
    }
    CombineRgn(update, made, nullptr, RGN_COPY);
    DeleteObject(made);
  }
  QRect bound = uncovered.boundingRect();
  if (updateRect)
    *updateRect = uncovered.isEmpty() ? RECT{0, 0, 0, 0} : RECT{bound.left(), bound.top(), bound.right() + 1, bound.bottom() + 1};
  if ((flags & SW_INVALIDATE) && !uncovered.isEmpty()) {
    // Children that moved into the uncovered part paint there too, whatever the window's clipping.
    HRGN again = GdiCreateRegion(uncovered);
    RedrawWindow(hwnd, nullptr, again,
                 RDW_INVALIDATE | ((flags & SW_ERASE) ? RDW_ERASE : 0) |
                     ((flags & SW_SCROLLCHILDREN) || !rect ? RDW_ALLCHILDREN : 0));
    DeleteObject(again);
  }
  return uncovered.isEmpty() ? NULLREGION : uncovered.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* rect, const RECT* clip) {
  return ScrollWindowEx(hwnd, dx, dy, rect, clip, nullptr, nullptr, SW_INVALIDATE | SW_ERASE | (rect ? 0 : SW_SCROLLCHILDREN)) != ERROR;
}
}
