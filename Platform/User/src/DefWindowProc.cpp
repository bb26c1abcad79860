/*
 * Supplies the default answer to window messages that a window procedure passes on, after the menu
 * code has had first refusal of each one. Text messages read and write the Window object under
 * UserLock, while frame painting copies what it needs under that lock and draws after releasing
 * it. Several cases send further messages: a finished position change becomes WM_MOVE and WM_SIZE,
 * and a pending one asks for WM_GETMINMAXINFO. A window procedure that keeps such a message to
 * itself therefore loses the messages derived from it.
 */
#include <Win32/WinError.h>

#include <algorithm>
#include <cwchar>

#include "MenuHooks.h"
#include "WindowDispatch.h"
#include "WindowObject.h"

#include <User/WinMenus.h>

HBRUSH WindowClassBrush(HWND hwnd);

namespace {
// Draws from the outside in: background and outer line, sunken edge, caption, then the menu bar.
// All window state is copied first, so no pointer to the Window is used once the lock is gone.
void PaintFrame(HWND hwnd) {
  DWORD style, exStyle;
  QRect client, whole, bar;
  std::wstring text;
  bool active;
  {
    std::lock_guard<std::recursive_mutex> guard(UserLock());
    Window* w = FindWindowObject(hwnd);
    if (!w) return;
    style = w->style;
    exStyle = w->exStyle;
    client = w->ClientInWindow();
    whole = QRect(QPoint(0, 0), w->rect.size());
    bar = w->MenuBarInWindow();
    text = w->text;
  }
  active = GetActiveWindow() == GetAncestor(hwnd, GA_ROOT);
  // A client area that fills the whole window leaves no frame to draw.
  if (client == whole) return;
  HDC dc = GetWindowDC(hwnd);
  if (!dc) return;
  // The frame only: the client area keeps what its window painted.
  ExcludeClipRect(dc, client.left(), client.top(), client.right() + 1, client.bottom() + 1);
  RECT r{0, 0, whole.width(), whole.height()};
  // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME, so it has to be compared whole; a
  // plain bit test would also match a window that has only a border.
  if ((style & WS_CAPTION) == WS_CAPTION || (style & (WS_THICKFRAME | WS_DLGFRAME))) {
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    HBRUSH shadow = GetSysColorBrush(COLOR_3DDKSHADOW);
    FrameRect(dc, &r, shadow);
  } else if (style & WS_BORDER) {
    FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
  }
  if (exStyle & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE)) {
    int edge = (exStyle & WS_EX_CLIENTEDGE) ? 2 : 1;
    // QRect's right() and bottom() are the last pixel inside, while a RECT ends one past it, hence
    // the + 1. A client area at left 6 and 100 wide has right() 105; with an edge of 2 the box
    // runs from 4 to 108.
    RECT e{client.left() - edge, client.top() - edge, client.right() + 1 + edge, client.bottom() + 1 + edge};
    FrameRect(dc, &e, GetSysColorBrush(COLOR_BTNSHADOW));
    if (edge == 2) {
      RECT inner{e.left + 1, e.top + 1, e.right - 1, e.bottom - 1};
      FrameRect(dc, &inner, GetSysColorBrush(COLOR_3DDKSHADOW));
    }
  }
  if ((style & WS_CAPTION) == WS_CAPTION) {
    // Takes the sunken edge off the client's offset to get the thickness of the outer frame: a
    // client left of 6 with WS_EX_CLIENTEDGE gives 4. The caption starts there and ends at the
    // menu bar, or without one at the sunken edge above the client area.
    int edge = client.left() - ((exStyle & WS_EX_CLIENTEDGE) ? 2 : 0) - ((exStyle & WS_EX_STATICEDGE) ? 1 : 0);
    int inner = ((exStyle & WS_EX_CLIENTEDGE) ? 2 : 0) + ((exStyle & WS_EX_STATICEDGE) ? 1 : 0);
    RECT caption{edge, edge, whole.width() - edge, bar.isEmpty() ? client.top() - inner : bar.top()};
    FillRect(dc, &caption, GetSysColorBrush(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
    HFONT font = CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, L"Segoe UI");
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
    RECT textBox{caption.left + 6, caption.top, caption.right - 6, caption.bottom};
    DrawTextW(dc, text.c_str(), -1, &textBox, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    // The font must be out of the DC before it is deleted.
    SelectObject(dc, old);
    DeleteObject(font);
  }
  // Uses the same DC, so the client area stays clipped out for the menu bar too.
  if (!bar.isEmpty()) PaintMenuBarFrame(hwnd, dc);
  ReleaseDC(hwnd, dc);
}
}  // namespace

extern "C" {
LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT menuResult;
  // menuResult is read only when the menu code reports the message as handled; otherwise it may be
  // unset.
  if (MenuDefWindowProc(hwnd, msg, wParam, lParam, &menuResult)) return menuResult;
  switch (msg) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
      // A name that is really a small integer is not a pointer and must not be read as a string.
      if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) {
        std::lock_guard<std::recursive_mutex> guard(UserLock());
        if (Window* w = FindWindowObject(hwnd)) w->text = cs->lpszName;
      }
      return TRUE;
    }
    case WM_SETTEXT: {
      bool caption;
      {
        std::lock_guard<std::recursive_mutex> guard(UserLock());
        Window* w = FindWindowObject(hwnd);
        if (!w) return FALSE;
        // A null lParam clears the text.
        w->text = lParam ? reinterpret_cast<LPCWSTR>(lParam) : L"";
        caption = (w->style & WS_CAPTION) == WS_CAPTION;
      }
      // Only a captioned window shows its text in the frame, so others need no repaint. It runs
      // after the lock's scope has closed.
      if (caption) PaintFrame(hwnd);
      return TRUE;
    }
    case WM_GETTEXT: {
      std::lock_guard<std::recursive_mutex> guard(UserLock());
      Window* w = FindWindowObject(hwnd);
      auto* out = reinterpret_cast<LPWSTR>(lParam);
      if (!w || !out || wParam == 0) return 0;
      // wParam counts the terminator: with wParam 5, "Settings" is cut to "Sett" and 4 is
      // returned. The check for 0 above keeps wParam - 1 from wrapping round.
      size_t n = std::min<size_t>(w->text.size(), wParam - 1);
      std::wmemcpy(out, w->text.c_str(), n);
      out[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: {
      std::lock_guard<std::recursive_mutex> guard(UserLock());
      Window* w = FindWindowObject(hwnd);
      return w ? static_cast<LRESULT>(w->text.size()) : 0;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // Nothing is drawn, but the pair validates the update region; without it WM_PAINT would keep
      // coming back.
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      HBRUSH brush = WindowClassBrush(hwnd);
      // Without a class brush the answer 0 says that the background was not erased.
      if (!brush) return 0;
      RECT r;
      GetClientRect(hwnd, &r);
      FillRect(reinterpret_cast<HDC>(wParam), &r, brush);
      return 1;
    }
    case WM_NCPAINT:
      PaintFrame(hwnd);
      return 0;
    case WM_NCACTIVATE:
      // The new state is not taken from wParam: PaintFrame looks up the active window itself, so
      // that must be up to date by now.
      PaintFrame(hwnd);
      return TRUE;
    case WM_ACTIVATE:
      // The low word is 0 when the window is being deactivated. On activation, focus that is
      // already on the window or one of its children stays there.
      if (LOWORD(wParam)) {
        HWND focus = GetFocus();
        if (focus != hwnd && !IsChild(hwnd, focus)) SetFocus(hwnd);
      }
      return 0;
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_SYSCOMMAND:
      // The low four bits can carry a sizing direction, so they are masked off to find the
      // command: 0xF001 is SC_SIZE with direction 1, which is passed on to ScreenStartSizing
      // below.
      switch (wParam & 0xFFF0) {
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_MAXIMIZE); return 0;
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); return 0;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); return 0;
        case SC_SIZE:
        case SC_MOVE: {
          // The desktop already resized or moved the window: the window follows within its limits
          // (WM_GETMINMAXINFO), and the screen shows where it ended up. From the window menu the
          // desktop's own sizing or moving starts.
          const bool move = (wParam & 0xFFF0) == SC_MOVE;
          RECT r;
          if (ScreenTakeDesktopRect(hwnd, &r)) {
            SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                         SWP_NOZORDER | SWP_NOACTIVATE | (move ? SWP_NOSIZE : 0));
            WindowPixelsChanged(hwnd);
          } else {
            ScreenStartSizing(hwnd, move, move ? 0 : static_cast<int>(wParam & 0xF));
          }
          return 0;
        }
        default: return 0;
      }
    case WM_NCHITTEST: {
      std::lock_guard<std::recursive_mutex> guard(UserLock());
      Window* w = FindWindowObject(hwnd);
      if (!w) return HTNOWHERE;
      // Brings the screen point into window coordinates, which ClientInWindow also uses. The order
      // of the tests matters: outside first, then client, then everything above the client area as
      // caption, and what is left is border.
      QPoint at = QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)) - WindowOriginOnScreen(w);
      if (!QRect(QPoint(0, 0), w->rect.size()).contains(at)) return HTNOWHERE;
      if (w->ClientInWindow().contains(at)) return HTCLIENT;
      if ((w->style & WS_CAPTION) == WS_CAPTION && at.y() < w->ClientInWindow().top()) return HTCAPTION;
      return HTBORDER;
    }
    case WM_WINDOWPOSCHANGED: {
      auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
      RECT client;
      GetClientRect(hwnd, &client);
      if (pos && !(pos->flags & SWP_NOMOVE)) {
        POINT origin{0, 0};
        // A child's position is given relative to its parent's client area; for other windows the
        // null target means screen coordinates.
        MapWindowPoints(hwnd, GetParent(hwnd) && (GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD) ? GetParent(hwnd) : nullptr,
                        &origin, 1);
        SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(origin.x, origin.y));
      }
      if (pos && !(pos->flags & SWP_NOSIZE)) {
        const LONG style = GetWindowLongW(hwnd, GWL_STYLE);
        const WPARAM type = (style & WS_MINIMIZE) ? SIZE_MINIMIZED : (style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : SIZE_RESTORED;
        // A minimized window reports a size of 0 by 0, whatever its client rectangle says.
        SendMessageW(hwnd, WM_SIZE, type, type == SIZE_MINIMIZED ? 0 : MAKELPARAM(client.right, client.bottom));
      }
      return 0;
    }
    case WM_WINDOWPOSCHANGING: {
      // A resizable window is not made smaller than the minimum its WM_GETMINMAXINFO answer asks for.
      auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
      if (!pos || (pos->flags & SWP_NOSIZE) || !(GetWindowLongW(hwnd, GWL_STYLE) & WS_THICKFRAME)) return 0;
      MINMAXINFO info{};
      // The minimum starts at 0, so a window that does not answer keeps the size it asked for.
      // Only the minimum is applied afterwards; the maximum is there for the window to read.
      info.ptMaxTrackSize = {GetSystemMetrics(SM_CXSCREEN) * 2, GetSystemMetrics(SM_CYSCREEN) * 2};
      SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
      pos->cx = std::max(pos->cx, static_cast<int>(info.ptMinTrackSize.x));
      pos->cy = std::max(pos->cy, static_cast<int>(info.ptMinTrackSize.y));
      return 0;
    }
    case WM_MOUSEWHEEL:
      // A child that does not use the wheel hands it to its parent.
      if (GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD) return SendMessageW(GetParent(hwnd), msg, wParam, lParam);
      return 0;
    case WM_MOUSEACTIVATE:
      return 1;  // MA_ACTIVATE
    case WM_SETCURSOR: {
      // The parent may choose first; otherwise the class cursor shows over the client area.
      HWND parent = (GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD) ? GetParent(hwnd) : nullptr;
      if (parent && SendMessageW(parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
      if (LOWORD(lParam) != HTCLIENT) return FALSE;
      HCURSOR cursor = nullptr;
      {
        // The cursor handle is copied under the lock and set after its release.
        std::lock_guard<std::recursive_mutex> guard(UserLock());
        if (Window* w = FindWindowObject(hwnd)) cursor = w->cls->cursor;
      }
      if (!cursor) return FALSE;
      SetCursor(cursor);
      return TRUE;
    }
    default:
      return 0;
  }
}

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}
}
