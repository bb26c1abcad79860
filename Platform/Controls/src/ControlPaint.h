// Drawing and state helpers shared by the control classes.
#pragma once

#include <Controls/CommCtrl.h>

namespace mc::controls {

// The parent's answer to WM_CTLCOLOR* for the control, or the system default when it gives none.
HBRUSH ControlBrush(HWND control, HDC dc, UINT message);

// Tells the parent through WM_COMMAND.
void NotifyParent(HWND control, WORD code);

// The font selected into a DC for a control's text: the one set by WM_SETFONT, else the GUI font.
HFONT ControlFont(HFONT set);

// Per-window C++ state kept in the first extra bytes of the window.
template <typename T>
T* StateOf(HWND hwnd) {
  return reinterpret_cast<T*>(GetWindowLongPtrW(hwnd, 0));
}

// The window procedure of a control class: makes the state at WM_NCCREATE, deletes it at WM_NCDESTROY and
// hands every other message to it. The callers pass their private constructor and handler as lambdas.
template <typename T, typename Create, typename Handle>
LRESULT DispatchToState(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, Create create, Handle handle) {
  T* self = StateOf<T>(hwnd);
  if (!self) {
    if (msg != WM_NCCREATE) return DefWindowProcW(hwnd, msg, wParam, lParam);
    self = create(hwnd);
    SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(self));
  }
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, 0, 0);
    delete self;
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
  return handle(self, msg, wParam, lParam);
}

}  // namespace mc::controls
