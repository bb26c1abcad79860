// Where menus, accelerators and carets take part in the rest of the window layer.
#pragma once

#include <User/WinUser.h>

// DefWindowProc's menu share: hit-testing HTMENU, clicks on the menu bar, Alt, F10 and Alt+letter,
// WM_SYSCOMMAND, WM_CANCELMODE and WM_CONTEXTMENU. True when it handled msg (result in *result).
bool MenuDefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
// The height of a menu bar as wide as given: its items in as many rows as they need (one at least), by
// their widths when the bar was last laid out (UserLock held).
int MenuBarHeight(HMENU menu, int width);
// Paints the menu bar of a top-level window into its window DC (with the rest of the frame).
void PaintMenuBarFrame(HWND hwnd, HDC windowDc);
// Called for each message taken from the queue. A mouse message outside the client area (and without
// capture) becomes its non-client form, with the hit-test code in wParam and the screen point in lParam;
// keys tell whether Alt was pressed alone (its release then opens the menu bar).
void TakeInputForMenus(MSG* msg);
// A window is going away: its menu bar, window menu and caret go with it (UserLock held).
void ForgetWindowMenusAndCaret(HWND hwnd, HMENU menuBar);
// A window is about to paint or scroll: the caret is taken off meanwhile and put back after it.
void CaretBeforePaint(HWND hwnd);
void CaretAfterPaint(HWND hwnd);
