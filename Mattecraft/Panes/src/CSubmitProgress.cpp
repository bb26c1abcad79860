/*
 * Shows an upload's progress in a modal dialog and turns its end into DoModal's result: IDOK after
 * OnDone, IDCANCEL after OnError or a confirmed Cancel. Reports may come before the window exists,
 * so the percentage and an early end are kept in members that OnInitDialog picks up.
 */
#include "CSubmitProgress.h"

#include <Shell/ShObjIdl.h>

namespace {
const COLORREF kBack = RGB(0x5A, 0x5A, 0x5A);
}

BEGIN_MESSAGE_MAP(CSubmitProgress, CDialog)
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CSubmitProgress::CSubmitProgress(CWnd* parent) : CDialog(IDD, parent), m_strStatus(L"Uploading...") {}

CSubmitProgress::~CSubmitProgress() {
  if (m_hBackBrush) ::DeleteObject(m_hBackBrush);
}

BOOL CSubmitProgress::OnInitDialog() {
  CDialog::OnInitDialog();
  m_stStatus.SubclassDlgItem(1247, this);
  m_stStatus.SetTextColor(RGB(0xFF, 0xFF, 0xFF));
  m_stStatus.SetBackColor(kBack);
  m_stStatus.SetWindowText(m_strStatus);
  m_progress.SubclassDlgItem(1134, this);
  m_progress.SetRange(0, 100);
  m_progress.SetPos(m_nLastPercent);
  m_btnCancel.SubclassDlgItem(IDCANCEL, this);
  // Takes the dialog's button off the taskbar. HrInit has to succeed before DeleteTab; if any step
  // fails, the button just stays.
  ITaskbarList* taskbar = nullptr;
  if (SUCCEEDED(::CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList,
                                   reinterpret_cast<void**>(&taskbar)))) {
    if (SUCCEEDED(taskbar->HrInit())) taskbar->DeleteTab(m_hWnd);
    taskbar->Release();
  }
  // Zero means that no end is waiting, which works because IDOK and IDCANCEL are both nonzero.
  // Ending the dialog here makes DoModal return that result.
  if (m_nPending) {
    INT_PTR result = m_nPending;
    m_nPending = 0;
    EndDialog(static_cast<int>(result));
  }
  return TRUE;
}

void CSubmitProgress::SetProgress(int percent) {
  if (percent > 100 || percent == m_nLastPercent) return;
  m_nLastPercent = percent;
  // Posted: the upload's worker must never wait for this window's thread, which may be waiting for it.
  HWND bar = m_progress.GetSafeHwnd();
  if (bar && ::IsWindow(bar)) ::PostMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(percent), 0);
}

// With a window the dialog ends now; without one the result waits for OnInitDialog.
void CSubmitProgress::Finish(INT_PTR result) {
  if (::IsWindow(m_hWnd))
    EndDialog(static_cast<int>(result));
  else
    m_nPending = result;
}

void CSubmitProgress::OnDone() { Finish(IDOK); }

void CSubmitProgress::OnError(HRESULT) {
  ::MessageBoxW(::IsWindow(m_hWnd) ? m_hWnd : nullptr, L"Coudn't perform requested operaton.", L"Mattecraft",
                MB_OK | MB_ICONERROR);
  // Reached only after the user has closed the message box, so the progress window stays up behind
  // it.
  Finish(IDCANCEL);
}

void CSubmitProgress::OnCancel() {
  if (::MessageBoxW(m_hWnd, L"Abort operation?", L"Mattecraft", MB_YESNO | MB_ICONQUESTION) == IDYES)
    EndDialog(IDCANCEL);
}

HBRUSH CSubmitProgress::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  if (ctlColor == CTLCOLOR_DLG) {
    if (!m_hBackBrush) m_hBackBrush = ::CreateSolidBrush(kBack);
    return m_hBackBrush;
  }
  return CDialog::OnCtlColor(dc, wnd, ctlColor);
}
