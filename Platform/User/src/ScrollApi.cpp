#include <User/WinUser.h>

#include <QRect>
#include <QRegion>

#include <vector>

#include "MenuHooks.h"

extern "C" {
int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* rect, const RECT* clip, HRGN update, LPRECT updateRect,
                   UINT flags) {
  RECT client;
  if (!GetClientRect(hwnd, &client)) return ERROR;
  RECT area = rect ? *rect : client;
  QRect box(QPoint(area.left, area.top), QPoint(area.right - 1, area.bottom - 1));
  if (clip) box &= QRect(QPoint(clip->left, clip->top), QPoint(clip->right - 1, clip->bottom - 1));
  if (box.isEmpty()) return NULLREGION;
  // The pixels move inside the box (without the caret); BitBlt reads its source before it writes.
  CaretBeforePaint(hwnd);
  HDC dc = GetDC(hwnd);
  if (dc) {
    IntersectClipRect(dc, box.left(), box.top(), box.right() + 1, box.bottom() + 1);
    BitBlt(dc, box.left() + dx, box.top() + dy, box.width(), box.height(), dc, box.left(), box.top(), SRCCOPY);
    ReleaseDC(hwnd, dc);
  }
  CaretAfterPaint(hwnd);
  QRegion uncovered = QRegion(box) - QRegion(box.translated(dx, dy));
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
  if (flags & SW_INVALIDATE) {
    for (const QRect& r : uncovered) {
      RECT piece{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
      InvalidateRect(hwnd, &piece, (flags & SW_ERASE) != 0);
    }
  }
  return uncovered.isEmpty() ? NULLREGION : uncovered.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* rect, const RECT* clip) {
  return ScrollWindowEx(hwnd, dx, dy, rect, clip, nullptr, nullptr, SW_INVALIDATE | SW_ERASE | (rect ? 0 : SW_SCROLLCHILDREN)) != ERROR;
}
}
