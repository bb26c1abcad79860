// The row of tabs at the top of the property frame, one per page. A click or an arrow key selects a tab
// and tells the parent with WM_COMMAND (the strip's id, kSelChange); setting the selection by message
// does not notify.
#pragma once

#include <User/WinUser.h>

class CPropertyFrameTabs {
 public:
  static constexpr const WCHAR* kClassName = L"McPropertyFrameTabs";
  // Messages of the strip.
  static constexpr UINT kAddTab = WM_USER + 1;    // lParam: title; answers the new tab's index
  static constexpr UINT kGetSel = WM_USER + 2;    // answers the selected index, -1 for none
  static constexpr UINT kSetSel = WM_USER + 3;    // wParam: index; answers the previous one
  static constexpr UINT kGetCount = WM_USER + 4;  // answers the number of tabs
  static constexpr UINT kGetTabRect = WM_USER + 5;  // wParam: index, lParam: RECT* in client coordinates
  static constexpr WORD kSelChange = 1;           // notification code of WM_COMMAND

  // Registers the window class (once per process); FALSE when it cannot be registered.
  static BOOL Register(HINSTANCE instance);

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
};
