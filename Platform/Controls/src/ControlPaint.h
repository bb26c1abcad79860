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

}  // namespace mc::controls
