/*
 * Shows the progress of a running operation in a modal dialog and ends the dialog when the
 * operation reports success or failure. Status text and percent are stored in members first and
 * reach the controls only if their windows exist, so reports may arrive before the dialog opens;
 * OnInitDialog then copies the stored values into the new controls. Success closes with IDOK, an
 * error or a confirmed Cancel with IDCANCEL.
 */
#include "CSubmitProgress.h"

#include <Shell/ShObjIdl.h>

namespace {
const COLORREF kBack = RGB(0x5A, 0x5A, 0x5A);
}

BEGIN_MESSAGE_MAP(CSubmitProgress, CDialog)
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CSubmitProgress::CSubmitProgress(CWnd* parent) : CDialog(IDD, parent), m_strStatus(L"Initializing...") {}

CSubmitProgress::~CSubmitProgress() {
  if (m_hBackBrush) ::DeleteObject(m_hBackBrush);
}

BOOL CSubmitProgress::OnInitDialog() {
  CDialog::OnInitDialog();
  m_stStatus.SubclassDlgItem(1008, this);
  m_stStatus.SetTextColor(RGB(0xFF, 0xFF, 0xFF));
  m_stStatus.SetBackColor(kBack);
  m_stStatus.SetWindowText(m_strStatus);
  m_progress.SubclassDlgItem(1009, this);
  m_progress.SetRange(0, 100);
  m_progress.SetPos(m_nLastPercent);
  m_btnCancel.SubclassDlgItem(IDCANCEL, this);
  ITaskbarList* taskbar = nullptr;
  if (SUCCEEDED(::CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList,
                                   reinterpret_cast<void**>(&taskbar)))) {
    // HrInit has to succeed before other ITaskbarList calls; DeleteTab then takes the dialog's
    // button off the taskbar.
    if (SUCCEEDED(taskbar->HrInit())) taskbar->DeleteTab(m_hWnd);
    taskbar->Release();
  }
  return TRUE;
}

void CSubmitProgress::SetProgress(int percent) {
  // Values over 100 are dropped, not clamped: after 40, a report of 140 leaves 40.
  if (percent > 100 || percent == m_nLastPercent) return;
  m_nLastPercent = percent;
  if (::IsWindow(m_progress.GetSafeHwnd())) m_progress.SetPos(percent);
}

void CSubmitProgress::OnDone() {
  if (::IsWindow(m_hWnd)) EndDialog(IDOK);
}

void CSubmitProgress::OnError(HRESULT) {
  ::MessageBoxW(::IsWindow(m_hWnd) ? m_hWnd : nullptr, L"Coudn't perform requested operaton.", L"Mattecraft",
                MB_OK | MB_ICONERROR);
  if (::IsWindow(m_hWnd)) EndDialog(IDCANCEL);
}

void CSubmitProgress::SetStatusText(LPCWSTR text) {
  m_strStatus = text ? text : L"";
  if (::IsWindow(m_stStatus.GetSafeHwnd())) m_stStatus.SetWindowText(m_strStatus);
}

void CSubmitProgress::OnCancel() {
  if (::MessageBoxW(m_hWnd, L"Abort operation?", L"Mattecraft", MB_YESNO | MB_ICONQUESTION) == IDYES)
    EndDialog(IDCANCEL);
}

HBRUSH CSubmitProgress::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  if (ctlColor == CTLCOLOR_DLG) {
    // Made on first use and kept until the destructor, because the system paints with it after
    // this handler returns.
    if (!m_hBackBrush) m_hBackBrush = ::CreateSolidBrush(kBack);
    return m_hBackBrush;
  }
  return CDialog::OnCtlColor(dc, wnd, ctlColor);
}
