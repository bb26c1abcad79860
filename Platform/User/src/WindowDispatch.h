// Calling window procedures and the message loop's steps, shared by the API files.
#pragma once

#include <User/WinUser.h>

// Calls the window's current procedure (0 when the window is gone).
LRESULT CallWindowProcedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Marks a window's thread as having something to paint.
void NotifyPaint(HWND hwnd);
// Tells the screen layer that a top-level window's pixels changed.
void WindowPixelsChanged(HWND hwnd);
// Brings the screen window of a (former) top-level window up to date: shown, moved, or gone when the
// window was hidden or became a child.
void ScreenWindowChanged(HWND top);
// Removes everything the message layer keeps for a window (timers, capture, focus, tracking).
void ForgetWindow(HWND hwnd);
