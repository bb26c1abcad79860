// The browser's modal progress window: a status line, a bar and Cancel, fed by the operation through
// CProgressCallback. Status text and percent carry over from one run to the next.
#pragma once

#include <Mfc/AfxWin.h>
#include <SkinControls/CAppSettingsButton.h>
#include <SkinControls/CCustomStatic.h>
#include <SkinControls/CMCProgress.h>
#include <SkinControls/CProgressCallback.h>

class CSubmitProgress : public CDialog, public CProgressCallback {
 public:
  enum { IDD = 134 };
  explicit CSubmitProgress(CWnd* parent = nullptr);
  ~CSubmitProgress() override;

  void SetProgress(int percent) override;
  void OnDone() override;
  void OnError(HRESULT hr) override;
  void SetStatusText(LPCWSTR text) override;

  const CString& GetStatusText() const { return m_strStatus; }
  int GetLastPercent() const { return m_nLastPercent; }

 protected:
  BOOL OnInitDialog() override;
  // Enter does not end the operation.
  void OnOK() override {}
  // Asks before giving up.
  void OnCancel() override;
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  DECLARE_MESSAGE_MAP()

  CCustomStatic m_stStatus;
  CMCProgress m_progress;
  CAppSettingsButton m_btnCancel;

 private:
  CString m_strStatus;
  int m_nLastPercent = 0;
  HBRUSH m_hBackBrush = nullptr;
};
