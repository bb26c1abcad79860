// Data exchange between a dialog's controls and its members (DoDataExchange, UpdateData).
#pragma once

#include <Mfc/CWnd.h>

class CDataExchange {
 public:
  // Thrown by Fail; UpdateData catches it and answers FALSE.
  struct Failure {};

  CDataExchange(CWnd* dialog, BOOL saveAndValidate) : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}

  BOOL m_bSaveAndValidate;
  CWnd* m_pDlgWnd;
  HWND m_hWndLastControl = nullptr;

  // The control with that id (remembered for Fail); fails the exchange when there is none.
  HWND PrepareCtrl(int id);
  HWND PrepareEditCtrl(int id) { return PrepareCtrl(id); }
  // Puts the focus on the last control prepared and ends the exchange.
  [[noreturn]] void Fail();
};

// Subclasses the dialog's control with that id by control, once.
void AFXAPI DDX_Control(CDataExchange* dx, int id, CWnd& control);
void AFXAPI DDX_Text(CDataExchange* dx, int id, CString& value);
// Check box state (BST_UNCHECKED, BST_CHECKED, BST_INDETERMINATE).
void AFXAPI DDX_Check(CDataExchange* dx, int id, int& value);
