// Window messages of the content browser's main dialog.
#pragma once

#include <Win32/Windows.h>

// Quit request of the application object ("MCQUIT").
#define WM_APP_QUIT (WM_USER + 301)
// From a tab button: wParam = the tab; a non-zero reply makes the tab disable itself.
#define WM_TAB_SELECTED (WM_USER + 303)
// From a tile's button or a sample menu item: lParam = the record.
#define WM_INSTALL_SAMPLE (WM_USER + 770)
