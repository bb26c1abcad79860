// What goes into a bug report: the session's log, system and codec information, its project files,
// one file of the operator's own and a description.
#pragma once

#include "CRecoveryHelper.h"

#include <Mfc/AfxWin.h>
#include <SkinControls/CAppSettingsButton.h>
#include <SkinControls/CCustomButton.h>
#include <SkinControls/CCustomStatic.h>
#include <SkinControls/CMCCheck.h>
#include <SkinControls/CMCEdit.h>
#include <SkinControls/COptionsGroup.h>

#include <string>

class CBugReportDlg : public CDialog, public CRecoveryHelper {
 public:
  enum { IDD = 196 };
  // The four parts that need no input of the operator.
  enum { kDefaultFlags = 15 };
  explicit CBugReportDlg(CWnd* parent = nullptr);
  ~CBugReportDlg() override;

  void SetOkMode();
  DWORD GetFlags() const { return m_dwFlags; }
  // Null when empty.
  LPCWSTR GetFilePath() const { return m_filePath.empty() ? nullptr : m_filePath.c_str(); }
  LPCWSTR GetDescription() const { return m_description.empty() ? nullptr : m_description.c_str(); }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  DECLARE_MESSAGE_MAP()

  void UpdateButtons();
  CMCCheck* Box(DWORD bit);

  COptionsGroup m_grpTop;
  COptionsGroup m_grpInfo;
  CCustomStatic m_stIntro;
  CCustomStatic m_stRegards;
  CMCCheck m_chkLog, m_chkSystem, m_chkSession, m_chkMedia, m_chkFile, m_chkDetails;
  CMCEdit m_edPath;
  CMCEdit m_edDescription;
  CCustomButton m_btnBrowse;
  CCustomButton m_btnClear;
  CAppSettingsButton m_btnOk;
  CAppSettingsButton m_btnCancel;

 private:
  BOOL m_bSubmitMode = TRUE;
  DWORD m_dwFlags = 0;
  std::wstring m_filePath;
  std::wstring m_description;
  HBRUSH m_hBackBrush = nullptr;
};
