/*
 * Ties menus to windows: it paints and measures the bar, turns mouse and key messages into menu
 * tracking, and keeps the window menus. TakeInputForMenus sees retrieved messages first, turning
 * mouse messages over the frame into non-client ones and noting whether Alt is pressed alone.
 * MenuDefWindowProc then maps clicks and keys to WM_SYSCOMMAND, whose handling starts MenuLoop.
 * Window geometry is copied out under UserLock, and the lock is released before sending messages,
 * calling SetWindowPos or tracking, since these can run window procedures.
 */
#include <Win32/WinError.h>

#include <map>
#include <mutex>

#include "InputState.h"
#include "MenuHooks.h"
#include "MenuLayout.h"
#include "MenuLoop.h"
#include "MenuObject.h"
#include "WindowObject.h"

namespace {
using Guard = std::lock_guard<std::recursive_mutex>;

// One flag per thread, so Alt pressed in one thread's windows does not open a menu in another's.
thread_local bool altAlone = false;  // Alt went down and nothing else since

// Maps a window to the menu GetSystemMenu built for it. The map is not deleted, so it stays usable
// while static objects are torn down at exit.
std::map<HWND, HMENU>& SystemMenus() {
  static auto* menus = new std::map<HWND, HMENU>;
  return *menus;
}

HWND Root(HWND hwnd) {
  HWND root = GetAncestor(hwnd, GA_ROOT);
  return root ? root : hwnd;
}

// The bar row of a window in window coordinates, and the window's menu.
HMENU BarOf(HWND hwnd, QRect* bar) {
  // Null when the window is gone, has no menu, or holds a handle that no longer names one; bar is
  // written only on success.
  Guard guard(UserLock());
  Window* w = FindWindowObject(hwnd);
  if (!w || !w->menu || !FindMenuObject(w->menu)) return nullptr;
  *bar = w->MenuBarInWindow();
  return w->menu;
}
}  // namespace

int MenuBarHeight(HMENU menu, int width) {
  MenuObject* m = FindMenuObject(menu);
  // A handle without a menu object counts as one row. A bar that wraps into two rows gets twice
  // the row height.
  int rows = m ? MenuLayout::WrapBar(*m, width, nullptr) : 1;
  return rows * MenuLayout::BarHeight();
}

namespace {
// After the bar was laid out anew: when it needs another number of rows, the client area follows.
void FollowBarHeight(HWND hwnd, int before) {
  QRect bar;
  QSize size;
  {
    Guard guard(UserLock());
    Window* w = FindWindowObject(hwnd);
    if (!w || !w->menu) return;
    bar = w->MenuBarInWindow();
    size = w->rect.size();
  }
  // Ends the cycle of painting and resizing: the frame change below can paint the bar again, and
  // this time the height matches.
  if (bar.height() == before) return;
  // The window keeps its outer size and place; SWP_FRAMECHANGED makes it work out its client area
  // again.
  SetWindowPos(hwnd, nullptr, 0, 0, size.width(), size.height(),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}
}  // namespace

void PaintMenuBarFrame(HWND hwnd, HDC dc) {
  QRect bar;
  HMENU menu = BarOf(hwnd, &bar);
  if (!menu || bar.isEmpty()) return;
  // The bar's height is taken before painting, as painting can wrap the items into another number
  // of rows.
  MenuLayout::PaintBar(menu, dc, bar, false);
  FollowBarHeight(hwnd, bar.height());
}

void TakeInputForMenus(MSG* m) {
  // Bit 30 of lParam is set when the key was already down. Testing it keeps the auto-repeat of a
  // held Alt from setting the flag again after another key has cleared it.
  if (m->message == WM_KEYDOWN || m->message == WM_SYSKEYDOWN) {
    // Any other key between Alt's press and release, even one a program consumes, cancels the menu.
    if (m->wParam != VK_MENU) altAlone = false;
    else if (!(m->lParam & 0x40000000)) altAlone = true;
    return;
  }
  if (m->message == WM_LBUTTONDOWN || m->message == WM_RBUTTONDOWN || m->message == WM_MBUTTONDOWN) altAlone = false;
  // While a window has the capture its mouse messages stay client messages, even outside the
  // client area.
  if (!m->hwnd || m->message < WM_MOUSEMOVE || m->message > WM_MBUTTONDBLCLK || GetCapture()) return;
  POINT p{GET_X_LPARAM(m->lParam), GET_Y_LPARAM(m->lParam)};
  {
    Guard guard(UserLock());
    Window* w = FindWindowObject(m->hwnd);
    if (!w) return;
    QRect client(QPoint(0, 0), w->ClientInWindow().size());
    if (client.contains(QPoint(p.x, p.y))) return;
    QPoint screen = QPoint(p.x, p.y) + ClientOriginOnScreen(w);
    if (!QRect(WindowOriginOnScreen(w), w->rect.size()).contains(screen)) return;
    p = POINT{screen.x(), screen.y()};
  }
  // The window itself decides what lies under the point. It is asked after the lock is released,
  // because its procedure runs here.
  LRESULT hit = SendMessageW(m->hwnd, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
  if (hit == HTCLIENT) return;
  // The client and non-client mouse messages come in the same order, 0x160 apart: WM_LBUTTONDOWN
  // 0x201 becomes WM_NCLBUTTONDOWN 0xA1. Non-client messages carry the hit code in wParam and
  // screen coordinates in lParam.
  m->message -= WM_MOUSEMOVE - WM_NCMOUSEMOVE;
  m->wParam = static_cast<WPARAM>(hit);
  m->lParam = MAKELPARAM(p.x, p.y);
}

void ForgetWindowCaret(HWND hwnd);

// Destroys the menus that go with a window, its bar and the window menu built for it. A null
// menuBar means there is no bar to destroy.
void ForgetWindowMenusAndCaret(HWND hwnd, HMENU menuBar) {
  ForgetWindowCaret(hwnd);
  if (menuBar) DestroyMenuObject(menuBar);
  auto it = SystemMenus().find(hwnd);
  if (it != SystemMenus().end()) {
    DestroyMenuObject(it->second);
    SystemMenus().erase(it);
  }
}

// Answers true when the message is dealt with and result holds the return value; false leaves it
// to the caller's other default handling.
bool MenuDefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  *result = 0;
  switch (msg) {
    case WM_NCHITTEST: {
      QRect bar;
      if (!BarOf(hwnd, &bar)) return false;
      QPoint at(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      {
        Guard guard(UserLock());
        Window* w = FindWindowObject(hwnd);
        if (!w) return false;
        // The point arrives in screen coordinates but the bar is in window coordinates: with the
        // window at (100, 50), the point (120, 75) becomes (20, 25).
        at -= WindowOriginOnScreen(w);
      }
      if (!bar.contains(at)) return false;
      *result = HTMENU;
      return true;
    }
    case WM_NCLBUTTONDOWN:
      if (wParam != HTMENU) return false;
      // The hit code is added into the low four bits of the command, giving 0xF095; the mask
      // 0xFFF0 under WM_SYSCOMMAND takes it off again.
      SendMessageW(hwnd, WM_SYSCOMMAND, SC_MOUSEMENU + HTMENU, lParam);
      return true;
    case WM_SYSCOMMAND:
      switch (wParam & 0xFFF0) {
        case SC_MOUSEMENU:
          MenuLoop::TrackBar(hwnd, true, QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)), 0);
          return true;
        case SC_KEYMENU:
          // lParam is the character typed with Alt: a space opens the window menu, another
          // character goes to the bar as its mnemonic, and 0, sent for Alt or F10 alone, starts
          // the bar without one.
          if (lParam == L' ') {
            // Alt+Space: the window menu, under the caption's left end.
            if (!(GetWindowLongW(hwnd, GWL_STYLE) & WS_SYSMENU)) return true;
            QPoint at;
            {
              Guard guard(UserLock());
              Window* w = FindWindowObject(hwnd);
              if (!w) return true;
              QMargins frame = w->Frame();
              QRect bar = w->MenuBarInWindow();
              // Without a bar the menu opens right below the top frame, otherwise at the bar's
              // upper edge.
              at = WindowOriginOnScreen(w) + QPoint(frame.left(), bar.isEmpty() ? frame.top() : bar.top());
            }
            HMENU menu = GetSystemMenu(hwnd, FALSE);
            // The choices that fit the window's state: restore only a maximised or minimised window,
            // size and move only a normal one.
            const LONG style = GetWindowLongW(hwnd, GWL_STYLE);
            const bool maximized = (style & WS_MAXIMIZE) != 0, minimized = (style & WS_MINIMIZE) != 0;
            auto enable = [menu](UINT id, bool on) { EnableMenuItem(menu, id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED)); };
            // For a maximised window with a sizing frame this leaves Restore on and turns Move,
            // Size and Maximize off.
            enable(SC_RESTORE, maximized || minimized);
            enable(SC_MOVE, !maximized);
            enable(SC_SIZE, !maximized && !minimized && (style & WS_THICKFRAME));
            enable(SC_MINIMIZE, !minimized && (style & WS_MINIMIZEBOX));
            enable(SC_MAXIMIZE, !maximized && (style & WS_MAXIMIZEBOX));
            TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN, at.x(), at.y(), 0, hwnd, nullptr);
          } else if (GetMenu(hwnd)) {
            MenuLoop::TrackBar(hwnd, false, QPoint(), static_cast<wchar_t>(lParam));
          }
          return true;
        case SC_CLOSE:
          SendMessageW(hwnd, WM_CLOSE, 0, 0);
          return true;
        default:
          return false;
      }
    case WM_SYSKEYDOWN:
      // The press of Alt does nothing yet; the menu waits for the release, when it is known
      // whether another key came between.
      if (wParam == VK_MENU) return true;
      if (wParam == VK_F4 && (GetKeyState(VK_MENU) & 0x8000)) {
        // The focus may be in a child window, so closing goes to the top-level window.
        SendMessageW(Root(hwnd), WM_SYSCOMMAND, SC_CLOSE, 0);
        return true;
      }
      if (wParam == VK_F10 && (GetKeyState(VK_SHIFT) & 0x8000)) {
        SendMessageW(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(-1, -1));  // from the keyboard
        return true;
      }
      if (wParam == VK_F10) {
        SendMessageW(Root(hwnd), WM_SYSCOMMAND, SC_KEYMENU, 0);
        return true;
      }
      return false;
    case WM_SYSKEYUP:
      // The flag is cleared before the command is sent, because tracking the menu handles further
      // messages before it returns.
      if ((wParam == VK_MENU || wParam == VK_F10) && altAlone) {
        altAlone = false;
        if (wParam == VK_MENU) SendMessageW(Root(hwnd), WM_SYSCOMMAND, SC_KEYMENU, 0);
      }
      // The release of Alt counts as handled even when another key cancelled the menu.
      return wParam == VK_MENU;
    case WM_KEYUP:
      if (wParam != VK_APPS) return false;
      SendMessageW(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(-1, -1));
      return true;
    case WM_SYSCHAR:
      // Alt with a letter needs a menu bar, but Alt+Space must work without one, as it opens the
      // window menu.
      if (!GetMenu(Root(hwnd)) && wParam != L' ') return false;
      SendMessageW(Root(hwnd), WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(wParam));
      return true;
    case WM_CANCELMODE:
      MenuLoop::EndCurrent();
      // The capture is released only if this window holds it; another window's capture is left
      // alone.
      if (GetCapture() == hwnd) ReleaseCapture();
      return true;
    case WM_RBUTTONUP: {
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      // WM_CONTEXTMENU takes screen coordinates, while the button message has client ones.
      ClientToScreen(hwnd, &p);
      SendMessageW(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(p.x, p.y));
      return true;
    }
    case WM_CONTEXTMENU: {
      // A child that does not show a menu lets its parent decide.
      HWND parent = (GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD) ? GetParent(hwnd) : nullptr;
      // wParam passes on unchanged, so the parent can still see which window the request began in.
      if (parent) SendMessageW(parent, WM_CONTEXTMENU, wParam, lParam);
      return true;
    }
    default:
      return false;
  }
}

extern "C" {
// Swaps the menu and resizes the client area to suit. The old menu is detached but not destroyed,
// so it stays with the caller. The handles are checked before the first change, so a failure
// leaves the window as it was.
BOOL SetMenu(HWND hwnd, HMENU menu) {
  QSize size;
  {
    Guard guard(UserLock());
    Window* w = FindWindowObject(hwnd);
    if (!w) return SetLastError(ERROR_INVALID_WINDOW_HANDLE), FALSE;
    if (w->style & WS_CHILD) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
    MenuObject* m = menu ? FindMenuObject(menu) : nullptr;
    if (menu && !m) return SetLastError(ERROR_INVALID_MENU_HANDLE), FALSE;
    if (MenuObject* old = w->menu ? FindMenuObject(w->menu) : nullptr) old->window = nullptr;
    w->menu = menu;
    if (m) {
      m->window = hwnd;
      // A highlight left from earlier use must not show up in the new bar.
      m->hilite = -1;
    }
    size = w->rect.size();
  }
  // Measured first, so that the client area makes room for as many rows as the bar needs.
  QRect bar;
  if (menu && BarOf(hwnd, &bar)) MenuLayout::LayoutBar(menu, bar);
  // The client area changes: WM_SIZE and a repaint of the frame and the client.
  SetWindowPos(hwnd, nullptr, 0, 0, size.width(), size.height(),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  return TRUE;
}

HMENU GetMenu(HWND hwnd) {
  Guard guard(UserLock());
  Window* w = FindWindowObject(hwnd);
  return w && !(w->style & WS_CHILD) ? w->menu : nullptr;
}

BOOL DrawMenuBar(HWND hwnd) {
  QRect bar;
  if (!IsWindow(hwnd)) return SetLastError(ERROR_INVALID_WINDOW_HANDLE), FALSE;
  HMENU menu = BarOf(hwnd, &bar);
  if (!menu || bar.isEmpty()) return FALSE;
  HDC dc = GetWindowDC(hwnd);
  if (!dc) return FALSE;
  MenuLayout::PaintBar(menu, dc, bar, false);
  ReleaseDC(hwnd, dc);
  FollowBarHeight(hwnd, bar.height());
  return TRUE;
}

// Builds the window menu on first request and then answers the same handle, so a program's changes
// to it last. With revert the menu is destroyed and null returned; the next plain call builds a
// fresh one.
HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
  Guard guard(UserLock());
  if (!FindWindowObject(hwnd)) return nullptr;
  auto& menus = SystemMenus();
  auto it = menus.find(hwnd);
  if (revert) {
    if (it != menus.end()) {
      DestroyMenuObject(it->second);
      menus.erase(it);
    }
    return nullptr;
  }
  if (it != menus.end()) return it->second;
  // The lock is still held here; the calls below take it again, which the recursive mutex permits.
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING | MF_GRAYED, SC_RESTORE, L"&Restore");
  AppendMenuW(menu, MF_STRING, SC_MOVE, L"&Move");
  AppendMenuW(menu, MF_STRING, SC_SIZE, L"&Size");
  AppendMenuW(menu, MF_STRING, SC_MINIMIZE, L"Mi&nimize");
  AppendMenuW(menu, MF_STRING, SC_MAXIMIZE, L"Ma&ximize");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, SC_CLOSE, L"&Close\tAlt+F4");
  SetMenuDefaultItem(menu, SC_CLOSE, FALSE);
  FindMenuObject(menu)->system = true;
  menus[hwnd] = menu;
  return menu;
}

BOOL HiliteMenuItem(HWND hwnd, HMENU menu, UINT item, UINT hilite) {
  {
    Guard guard(UserLock());
    int index;
    // The hilite argument does two jobs: its MF_BYPOSITION bit says how to read item, its
    // MF_HILITE bit says whether to set or clear.
    MenuObject* m = FindMenuItem(menu, item, hilite, &index);
    if (!m) return FALSE;
    if (hilite & MF_HILITE) m->items[index].state |= MF_HILITE;
    else m->items[index].state &= ~MF_HILITE;
  }
  if (GetMenu(hwnd) == menu) DrawMenuBar(hwnd);
  return TRUE;
}

BOOL GetMenuItemRect(HWND hwnd, HMENU menu, UINT item, LPRECT rect) {
  if (!rect) return FALSE;
  QRect r;
  QPoint origin;
  {
    Guard guard(UserLock());
    MenuObject* m = FindMenuObject(menu);
    if (!m || item >= m->items.size()) return FALSE;
    r = m->items[item].rect;
    Window* w = nullptr;
    // A popup's item rectangles are relative to the client area of the window showing it, a bar's
    // to the outer corner of its window, so the origins differ.
    if (m->popup || !hwnd) {
      w = m->window ? FindWindowObject(m->window) : nullptr;
      if (!w) return FALSE;  // not on the screen
      origin = ClientOriginOnScreen(w);
    } else {
      w = FindWindowObject(hwnd);
      if (!w || w->menu != menu) return FALSE;
      origin = WindowOriginOnScreen(w);
    }
  }
  if (!menu || (!IsMenu(menu))) return FALSE;
  // A null rectangle means that the bar has not been laid out yet, so it is drawn once and the
  // rectangle read again.
  if (r.isNull() && hwnd && GetMenu(hwnd) == menu) {
    DrawMenuBar(hwnd);  // lays the bar out
    Guard guard(UserLock());
    r = FindMenuObject(menu)->items[item].rect;
  }
  // QRect's right and bottom are the last pixels inside, while RECT's lie one past them: left 10
  // and width 50 give right() 59 and a RECT right of 60.
  r.translate(origin);
  *rect = RECT{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
  return TRUE;
}

int MenuItemFromPoint(HWND hwnd, HMENU menu, POINT screen) {
  // A bad handle gives a count of -1, so the loop does not run and the answer is -1, the same as
  // for a point outside the items.
  int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    RECT r;
    if (GetMenuItemRect(hwnd, menu, static_cast<UINT>(i), &r) && screen.x >= r.left && screen.x < r.right &&
        screen.y >= r.top && screen.y < r.bottom)
      return i;
  }
  return -1;
}

BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, LPTPMPARAMS params) {
  bool ok;
  UINT command = MenuLoop::TrackPopup(menu, flags, x, y, owner, params ? &params->rcExclude : nullptr, &ok);
  if (!ok) {
    // Tracking reports just that it failed, so the menu handle is tested to choose the error: a
    // valid menu points to the window.
    SetLastError(IsMenu(menu) ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  // With TPM_RETURNCMD, 0 means that nothing was chosen; without it TRUE says only that the menu
  // was shown.
  return (flags & TPM_RETURNCMD) ? static_cast<BOOL>(command) : TRUE;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* reserved2) {
  (void)reserved;
  (void)reserved2;
  return TrackPopupMenuEx(menu, flags, x, y, owner, nullptr);
}

BOOL EndMenu() { return MenuLoop::EndCurrent(); }
}
