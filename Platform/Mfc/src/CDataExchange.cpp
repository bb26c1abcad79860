/*
 * Moves values between dialog controls and variables, in the direction m_bSaveAndValidate sets.
 * Helpers look their control up through the exchange object, and PrepareCtrl ends the exchange
 * with a Failure when the control is missing, which CWnd::UpdateData turns into FALSE.
 */
#include <Mfc/CDataExchange.h>

HWND CDataExchange::PrepareCtrl(int id) {
  HWND control = ::GetDlgItem(m_pDlgWnd->GetSafeHwnd(), id);
  if (!control) Fail();
  m_hWndLastControl = control;
  return control;
}

void CDataExchange::Fail() {
  if (m_bSaveAndValidate && m_hWndLastControl) ::SetFocus(m_hWndLastControl);
  throw Failure();
}

void AFXAPI DDX_Control(CDataExchange* dx, int id, CWnd& control) {
  // UpdateData can run the exchange many times, so a control that is already bound is left alone.
  if (control.m_hWnd) return;
  HWND item = dx->PrepareCtrl(id);
  if (!control.SubclassWindow(item)) dx->Fail();
}

void AFXAPI DDX_Text(CDataExchange* dx, int id, CString& value) {
  HWND item = dx->PrepareEditCtrl(id);
  if (dx->m_bSaveAndValidate) {
    CWnd::FromHandle(item)->GetWindowText(value);
  } else {
    ::SetWindowTextW(item, value);
  }
}

void AFXAPI DDX_Check(CDataExchange* dx, int id, int& value) {
  HWND item = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate)
    value = static_cast<int>(::SendMessageW(item, BM_GETCHECK, 0, 0));
  else
    ::SendMessageW(item, BM_SETCHECK, static_cast<WPARAM>(value), 0);
}
