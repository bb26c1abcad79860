// Window messages of the content browser's main dialog.
#pragma once

#include <Win32/Windows.h>

// Quit request of the application object ("MCQUIT").
#define WM_APP_QUIT (WM_USER + 301)
// From a tab button: wParam = the tab; a non-zero reply makes the tab disable itself.
#define WM_TAB_SELECTED (WM_USER + 303)
// From a tile's button or a sample menu item: lParam = the record.
#define WM_INSTALL_SAMPLE (WM_USER + 770)

// One browser per user: the named mutex the running browser holds, and the registered message a
// second start broadcasts instead of opening a window, so that the running browser comes forward.
inline constexpr const wchar_t* kInstanceMutexName = L"MCContentBrowser";
inline constexpr const wchar_t* kActivateMessageName = L"MCContentBrowserActivate";
