// Input entering the window system: the screen layer (Qt) and tests feed mouse and keyboard events here;
// they become messages posted to the thread that owns the target window, as Windows would produce them.
#pragma once

#include <Win32/WinTypes.h>

// Mouse: message is WM_MOUSEMOVE, WM_LBUTTONDOWN/UP, WM_RBUTTONDOWN/UP, WM_MBUTTONDOWN/UP or WM_MOUSEWHEEL
// (wheelDelta in multiples of WHEEL_DELTA); point is in screen coordinates. A button down close in time
// and place to the previous one of the same button becomes a double click for CS_DBLCLKS classes.
void InjectMouse(UINT message, POINT screen, int wheelDelta = 0);
// Keyboard: a virtual key going down or up; goes to the focus window (else the active window) as the
// window's thread takes it from its queue, so a key typed right after a click reaches what the click focused.
void InjectKey(UINT virtualKey, bool down);
