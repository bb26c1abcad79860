/*
 * Asks whether to restore the failed session's project and send a bug report, and keeps the
 * answers for the caller. OnInitDialog derives the starting state from the recovery manager, so
 * SetRecovery has to come before DoModal. Clicks pass through OnCommand, which flips the boxes and
 * lets UpdateButtons adjust the buttons; OnOK then copies the boxes into the results.
 */
#include "CRecoveryDlg.h"

#include <Recovery/MattecraftRecovery.h>
#include <Win32/FileApi.h>

namespace {
const COLORREF kBack = RGB(0x5A, 0x5A, 0x5A);
enum { IDC_FRAME = 1242, IDC_MESSAGE = 1243, IDC_RESTORE = 1244, IDC_SEND = 1245, IDC_DETAILS = 1246 };
}  // namespace

BEGIN_MESSAGE_MAP(CRecoveryDlg, CDialog)
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CRecoveryDlg::CRecoveryDlg(CWnd* parent) : CDialog(IDD, parent) {}

CRecoveryDlg::~CRecoveryDlg() {
  if (m_hBackBrush) ::DeleteObject(m_hBackBrush);
}

BOOL CRecoveryDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_grpFrame.SubclassDlgItem(IDC_FRAME, this);
  m_stMessage.SubclassDlgItem(IDC_MESSAGE, this);
  m_stMessage.SetTextColor(RGB(0xFF, 0xFF, 0xFF));
  m_stMessage.SetBackColor(kBack);
  m_chkRestore.SubclassDlgItem(IDC_RESTORE, this);
  m_chkSend.SubclassDlgItem(IDC_SEND, this);
  m_btnDetails.SubclassDlgItem(IDC_DETAILS, this);
  m_btnOk.SubclassDlgItem(IDOK, this);
  m_btnCancel.SubclassDlgItem(IDCANCEL, this);

  CRecoverySession* failed = m_pRecovery ? m_pRecovery->GetFailedSession() : nullptr;
  LPCWSTR backup = failed ? failed->GetBackupFile() : nullptr;
  // A missing manager, session or path, an empty path and a file that no longer exists all count
  // as no backup; restore is then unticked and locked.
  const bool haveBackup = backup && *backup && ::GetFileAttributesW(backup) != INVALID_FILE_ATTRIBUTES;
  m_chkRestore.SetCheck(haveBackup ? BST_CHECKED : BST_UNCHECKED);
  m_chkRestore.EnableWindow(haveBackup);
  m_chkSend.SetCheck(BST_CHECKED);
  UpdateButtons();
  return TRUE;
}

// Details needs a report to send, and OK needs at least one choice: with restore off and send on,
// both stay enabled.
void CRecoveryDlg::UpdateButtons() {
  const bool restore = m_chkRestore.GetCheck() == BST_CHECKED;
  const bool send = m_chkSend.GetCheck() == BST_CHECKED;
  m_btnDetails.EnableWindow(send);
  m_btnOk.EnableWindow(restore || send);
}

BOOL CRecoveryDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  if (HIWORD(wParam) == BN_CLICKED) {
    if (id == IDC_RESTORE || id == IDC_SEND) {
      CMCCheck& box = id == IDC_RESTORE ? m_chkRestore : m_chkSend;
      // The box is flipped here by hand, before UpdateButtons reads it.
      box.SetCheck(box.GetCheck() == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
      UpdateButtons();
      return TRUE;
    }
    if (id == IDC_DETAILS) {
      // Created on first use and then kept, so later clicks reopen the same object and the caller
      // can still reach it after this dialog closes.
      if (!m_pBugReport) {
        m_pBugReport = std::make_unique<CBugReportDlg>(this);
        m_pBugReport->SetRecovery(m_pRecovery);
        m_pBugReport->SetOkMode();
      }
      m_pBugReport->DoModal();
      return TRUE;
    }
  }
  return CDialog::OnCommand(wParam, lParam);
}

void CRecoveryDlg::OnOK() {
  // The default button may still be reached by Enter while it is disabled.
  if (!m_btnOk.IsWindowEnabled()) return;
  // Copied before EndDialog, because the check boxes' windows are gone once DoModal returns.
  m_nRestore = m_chkRestore.GetCheck() == BST_CHECKED ? 1 : 0;
  m_nSend = m_chkSend.GetCheck() == BST_CHECKED ? 1 : 0;
  EndDialog(IDOK);
}

// Answering No leaves the dialog open.
void CRecoveryDlg::OnCancel() {
  if (::MessageBoxW(m_hWnd, L"You want to delete recovered files and bug reports?", L"Mattecraft",
                    MB_YESNO | MB_ICONQUESTION) == IDYES)
    EndDialog(IDCANCEL);
}

HBRUSH CRecoveryDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  if (ctlColor == CTLCOLOR_DLG) {
    if (!m_hBackBrush) m_hBackBrush = ::CreateSolidBrush(kBack);
    return m_hBackBrush;
  }
  return CDialog::OnCtlColor(dc, wnd, ctlColor);
}
