// Messages the panes send to the main window: WPARAM the pane, LPARAM a value or a record the receiver
// copies during the call.
#pragma once

#include <User/WinUser.h>

enum : UINT {
  WM_PANE_PROJECT_MODIFIED = 1224,
  WM_KEY_SETTINGS_CHANGED = 1234,
  WM_MATTE_SETTINGS_CHANGED = 1235,
};
