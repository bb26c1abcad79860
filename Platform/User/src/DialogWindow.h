// What the dialog manager keeps for one dialog window: its font and base units, the dialog procedure,
// the default button, the control that had the focus, and the end of a modal run.
#pragma once

#include <User/WinUser.h>

#include <memory>
#include <mutex>

#include "DialogTemplate.h"

class DialogWindow {
 public:
  // The dialog state of a window (null when it is not a dialog).
  static std::shared_ptr<DialogWindow> Of(HWND hwnd);
  // Creates a dialog with its controls and sends WM_INITDIALOG. Modal dialogs stay hidden until RunModal.
  static HWND Create(const DialogTemplate& t, HINSTANCE instance, HWND parent, DLGPROC proc, LPARAM param,
                     bool modal);
  // The modal loop: disables the owner, shows the dialog and runs until EndDialog; destroys the dialog.
  // The loop offers each message to the thread's message filters first (filterCode: MSGF_DIALOGBOX or
  // MSGF_MESSAGEBOX).
  static INT_PTR RunModal(HWND dialog, HWND owner, int filterCode = MSGF_DIALOGBOX);
  static BOOL End(HWND dialog, INT_PTR result);
  static LRESULT DefProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

  // Average character width and height of a font ("MS Shell Dlg" 8 when null).
  static SIZE BaseUnits(HFONT font);
  // The font the dialog manager uses when a template names none (never deleted).
  static HFONT DefaultFont();
  // Makes sure a window class exists, running the class loaders once when it does not.
  static bool EnsureClass(const std::wstring& name, HINSTANCE instance);

  HWND hwnd = nullptr;
  HFONT font = nullptr;
  bool ownsFont = false;
  SIZE units{6, 13};
  DLGPROC proc = nullptr;
  WORD defId = 0;
  HWND savedFocus = nullptr;

  std::mutex lock;  // guards the modal state below, which EndDialog may change from another thread
  bool modal = false;
  bool ended = false;
  INT_PTR result = 0;
  HWND disabledOwner = nullptr;

  void SaveFocus();
  void RestoreFocus();
};
