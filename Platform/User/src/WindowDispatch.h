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
// Starts watching for the end of the desktop session: SIGTERM from the first top-level window on, the
// session manager once Qt shows windows; once per process.
void StartSessionEndWatch();
void WatchSessionManager();
// Reads the screen's size once Qt runs (call where no window lock is held); the work area in screen
// coordinates, where maximised windows go.
void LearnScreen();
// The same without waiting for the GUI thread.
void LearnScreenSoon();
RECT WorkArea();
// Maximises (SW_MAXIMIZE), minimises (SW_MINIMIZE) or restores (SW_RESTORE) a top-level window with the
// messages Windows sends (WM_GETMINMAXINFO, the size change, WM_SIZE with its SIZE_* type).
void ChangeWindowState(HWND hwnd, int command);
// Desktop requests waiting for the window's thread: the rectangle the desktop gave the window (true when
// one waits; taken), and the desktop's own interactive sizing or moving (edge: a WMSZ_* value).
bool ScreenTakeDesktopRect(HWND top, RECT* rect);
void ScreenStartSizing(HWND top, bool move, int edge);
