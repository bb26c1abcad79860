// The main program's upload progress window: a status line, a bar and Cancel, fed through
// CProgressCallback. SetProgress may come from any thread: it never waits for the window's thread.
#pragma once

#include <Mfc/AfxWin.h>
#include <SkinControls/CAppSettingsButton.h>
#include <SkinControls/CCustomStatic.h>
#include <SkinControls/CMCProgress.h>
#include <SkinControls/CProgressCallback.h>

#include <atomic>

class CSubmitProgress : public CDialog, public CProgressCallback {
 public:
  enum { IDD = 198 };
  explicit CSubmitProgress(CWnd* parent = nullptr);
  ~CSubmitProgress() override;

  void SetProgress(int percent) override;
  void OnDone() override;
  void OnError(HRESULT hr) override;
  // Before the window is shown: the text it starts with.
  void SetStatus(LPCWSTR text) { m_strStatus = text ? text : L""; }
  int GetLastPercent() const { return m_nLastPercent; }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override;
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  DECLARE_MESSAGE_MAP()

  CCustomStatic m_stStatus;
  CMCProgress m_progress;
  CAppSettingsButton m_btnCancel;

 private:
  void Finish(INT_PTR result);
  CString m_strStatus;
  std::atomic<int> m_nLastPercent{0};
  // An end that arrived before the window was up: the window ends with it as soon as it opens.
  INT_PTR m_nPending = 0;
  HBRUSH m_hBackBrush = nullptr;
};
