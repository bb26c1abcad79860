// Maximised, minimised and normal top-level windows.
#include <User/WinUser.h>

#include <algorithm>

#include "WindowDispatch.h"
#include "WindowObject.h"

namespace {
enum class State { Normal, Maximized, Minimized };

// Minimised is tested first, so a style with both bits counts as minimised.
State StateOf(DWORD style) {
  if (style & WS_MINIMIZE) return State::Minimized;
  if (style & WS_MAXIMIZE) return State::Maximized;
  return State::Normal;
}

void SetState(HWND hwnd, State state) {
  std::lock_guard<std::recursive_mutex> guard(UserLock());
  Window* w = FindWindowObject(hwnd);
  if (!w) return;
  w->style &= ~(WS_MAXIMIZE | WS_MINIMIZE);
  if (state == State::Maximized) w->style |= WS_MAXIMIZE;
  if (state == State::Minimized) w->style |= WS_MINIMIZE;
}

// Offers the work area as the default, lets the window procedure change it through
// WM_GETMINMAXINFO, then applies the result. No lock is held here because that message runs the
// procedure.
void Maximize(HWND hwnd) {
  const RECT work = WorkArea();
  MINMAXINFO info{};
  info.ptMaxSize = {work.right - work.left, work.bottom - work.top};
  info.ptMaxPosition = {work.left, work.top};
  info.ptMinTrackSize = {GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
  info.ptMaxTrackSize = {GetSystemMetrics(SM_CXSCREEN) * 2, GetSystemMetrics(SM_CYSCREEN) * 2};
  SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  // Set before the move, so a procedure running during SetWindowPos already finds IsZoomed true.
  SetState(hwnd, State::Maximized);
  // The track size caps the maximised size: a width of 1920 with a track limit of 1000 gives 1000.
  const int width = std::min(info.ptMaxSize.x, info.ptMaxTrackSize.x);
  const int height = std::min(info.ptMaxSize.y, info.ptMaxTrackSize.y);
  SetWindowPos(hwnd, nullptr, info.ptMaxPosition.x, info.ptMaxPosition.y, width, height,
               SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}
}  // namespace

// Copies what it needs under the lock and releases it before any message is sent. Children and
// unknown handles are ignored.
void ChangeWindowState(HWND hwnd, int command) {
  State now;
  QRect rect, normal;
  bool restoreMaximized;
  {
    std::lock_guard<std::recursive_mutex> guard(UserLock());
    Window* w = FindWindowObject(hwnd);
    if (!w || w->parent) return;
    now = StateOf(w->style);
    rect = w->rect;
    // Saved only when leaving the normal state, so minimising a maximised window does not
    // overwrite the place to restore to.
    if (now == State::Normal && command != SW_RESTORE) w->normalRect = w->rect;
    if (command == SW_MINIMIZE && now != State::Minimized) w->restoreMaximized = now == State::Maximized;
    normal = w->normalRect.isEmpty() ? w->rect : w->normalRect;
    restoreMaximized = w->restoreMaximized;
  }
  switch (command) {
    case SW_MAXIMIZE:
      if (now != State::Maximized) Maximize(hwnd);
      break;
    case SW_MINIMIZE:
      if (now == State::Minimized) break;
      SetState(hwnd, State::Minimized);
      // A minimised window keeps its place; its client area counts as empty.
      SendMessageW(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
      break;
    case SW_RESTORE:
      if (now == State::Normal) break;
      // After maximise and then minimise, the first restore maximises again and a second one
      // returns to normalRect. Clearing the minimised bit first means WM_GETMINMAXINFO is not
      // handled by a window that still looks iconic.
      if (now == State::Minimized && restoreMaximized) {
        SetState(hwnd, State::Normal);
        Maximize(hwnd);
        break;
      }
      SetState(hwnd, State::Normal);
      SetWindowPos(hwnd, nullptr, normal.x(), normal.y(), normal.width(), normal.height(),
                   SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
      break;
    default:
      return;
  }
  // Also reached when the window was already in the requested state; only an unknown command skips
  // it.
  WindowPixelsChanged(hwnd);
}

extern "C" {
BOOL IsZoomed(HWND hwnd) { return (GetWindowLongW(hwnd, GWL_STYLE) & WS_MAXIMIZE) != 0; }
BOOL IsIconic(HWND hwnd) { return (GetWindowLongW(hwnd, GWL_STYLE) & WS_MINIMIZE) != 0; }
}
