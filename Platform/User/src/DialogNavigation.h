// Moving around a dialog: tab and group order (into WS_EX_CONTROLPARENT children), focus moves with the
// default push button following them, and the keys IsDialogMessage handles.
#pragma once

#include <User/WinUser.h>

#include <vector>

class DialogNavigation {
 public:
  // The dialog's controls in tab order; children of WS_EX_CONTROLPARENT controls take their parent's place.
  static std::vector<HWND> Controls(HWND dialog);
  static HWND NextTabItem(HWND dialog, HWND control, bool previous);
  static HWND NextGroupItem(HWND dialog, HWND control, bool previous);
  // Gives a control the focus as the dialog manager does: a push button getting the focus looks like the
  // default one, else the dialog's default button does; an edit's text is selected.
  static void MoveFocus(HWND dialog, HWND control);
  // Makes one push button look like the default one (null: the dialog's default id).
  static void ShowDefault(HWND dialog, HWND button);
  // The keys of IsDialogMessage; true when the message was used.
  static bool HandleKey(HWND dialog, const MSG& msg);
};

// Numbers of the control messages the dialog manager sends (the control headers are above this layer).
namespace dialog_controls {
constexpr UINT kEmSetSel = 0x00B1;
constexpr UINT kBmGetCheck = 0x00F0;
constexpr UINT kBmSetCheck = 0x00F1;
constexpr UINT kBmSetStyle = 0x00F4;
constexpr UINT kBmClick = 0x00F5;
constexpr UINT kStmSetIcon = 0x0170;
constexpr UINT kStmSetImage = 0x0172;
constexpr DWORD kBsPushButton = 0x0;
constexpr DWORD kBsDefPushButton = 0x1;
constexpr DWORD kBsTypeMask = 0xF;
constexpr DWORD kSsIcon = 0x3;
constexpr DWORD kSsBitmap = 0xE;
constexpr DWORD kSsTypeMask = 0x1F;
constexpr DWORD kSsNoPrefix = 0x80;
constexpr WORD kBnClicked = 0;
}  // namespace dialog_controls
