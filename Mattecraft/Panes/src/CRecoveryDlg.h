// Offered after a run that did not end cleanly: reopen its backed-up project and send a bug report.
#pragma once

#include "CBugReportDlg.h"
#include "CRecoveryHelper.h"

#include <Mfc/AfxWin.h>
#include <SkinControls/CAppSettingsButton.h>
#include <SkinControls/CCustomStatic.h>
#include <SkinControls/CMCCheck.h>
#include <SkinControls/COptionsGroup.h>

#include <memory>

// Call SetRecovery before DoModal, then read the results and the report dialog while this object
// still exists.
class CRecoveryDlg : public CDialog, public CRecoveryHelper {
 public:
  enum { IDD = 197 };
  explicit CRecoveryDlg(CWnd* parent = nullptr);
  ~CRecoveryDlg() override;

  // 1 or 0, written only by OnOK. After a cancel both results still hold what they had before,
  // initially 1, so check DoModal's return value first.
  int GetRestoreResult() const { return m_nRestore; }
  int GetSendResult() const { return m_nSend; }
  // Null unless "Details..." was used.
  CBugReportDlg* GetBugReportDlg() const { return m_pBugReport.get(); }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  DECLARE_MESSAGE_MAP()

  void UpdateButtons();

  COptionsGroup m_grpFrame;
  CCustomStatic m_stMessage;
  CMCCheck m_chkRestore;
  CMCCheck m_chkSend;
  CAppSettingsButton m_btnDetails;
  CAppSettingsButton m_btnOk;
  CAppSettingsButton m_btnCancel;

 private:
  int m_nRestore = 1;
  int m_nSend = 1;
  // Owned here: the pointer from GetBugReportDlg is valid only as long as this dialog object.
  std::unique_ptr<CBugReportDlg> m_pBugReport;
  // Created at the first background request and deleted by the destructor.
  HBRUSH m_hBackBrush = nullptr;
};
