// Messages the controls send to their owners (WM_USER range).
#pragma once

#include <User/WinUser.h>

enum : UINT {
  WM_PANE_TOGGLED = 1225,               // task bar: WPARAM the page, LPARAM 1 opened / 0 closed
  WM_TIMELINE_POSITION_CHANGED = 1254,  // time line: WPARAM points to the int64 position, LPARAM 1 by code
  WM_CAMERA_MOVE = 1255,                // scene preview: horizontal, vertical pixel delta
  WM_CAMERA_MOVE_VERTICAL = 1256,       // vertical pixel delta, 0
  WM_CAMERA_TURN = 1257,                // vertical step, horizontal step (pixels x 300 / size)
  WM_CAMERA_PITCH = 1258,               // vertical step, 0
  WM_CAMERA_STORE_KEY = 1259,           // 0, 0: a drag or wheel step ended
  WM_CAMERA_DISPLAY_MODE = 1260,        // 0, the navigation mode in effect
  WM_ANIMATION_SCALE = 1261,            // 0, signed step in thousandths
  WM_LIST_CHECK_CHANGED = 1280,         // list view: item index, new check state
  WM_TRACK_POSITION_CHANGED = 1284,     // chroma track: the track, MAKELPARAM(position, by code)
  WM_VALUE_EDITED = 1315,               // edit, location, time-line edit: control ID, value
  WM_TRIM_POINT_CHANGED = 1316,         // trim control: 1 in / 0 out, points to the int64 time
};

// Internal to the scroll bars.
enum : UINT {
  WM_SCROLLBAR_UP = 1025,
  WM_SCROLLBAR_DOWN = 1026,
  WM_SCROLLBAR_DRAG = 1027,
};
